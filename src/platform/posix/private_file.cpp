// Owner-only files through modes: 0600 from open(), 0700 for the folder, fchmod to tighten.
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvalink {

namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

}  // namespace

void make_private_dir(const std::string& dir) {
  ::mkdir(dir.c_str(), kPrivateDirMode);  // an existing directory is fine, and made owner-only too
  ::chmod(dir.c_str(), kPrivateDirMode);
}

bool write_private_file(const std::string& path, std::string_view text) {
  // Opened with 0600 at creation, so the file is never readable by others even for an instant;
  // fchmod also tightens a file that already existed with looser bits.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return false;
  ::fchmod(fd, kPrivateFileMode);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return left == 0;
}

std::optional<std::string> read_private_first_line(const std::string& dir, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ::fchmod(fd, kPrivateFileMode);  // fails harmlessly on a file that is not ours
  ::chmod(dir.c_str(), kPrivateDirMode);
  std::string text;
  char buf[256];
  ssize_t n = 0;
  while (text.find('\n') == std::string::npos && (n = ::read(fd, buf, sizeof buf)) > 0) {
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (n < 0 && text.empty()) return std::nullopt;
  return text.substr(0, text.find('\n'));
}

}  // namespace corvalink
