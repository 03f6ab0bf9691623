// PIN file handling. The file is created owner-only from the first byte it holds, and a file or
// folder found with looser bits is tightened when it is reused.
#include "config/pin.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace corvalink {

namespace {

constexpr mode_t kPinDirMode = 0700;
constexpr mode_t kPinFileMode = 0600;

std::string draw_pin() {
  std::string pin;
  for (int i = 0; i < kPinLength; ++i) pin += kAlpha[arc4random_uniform(32)];
  return pin;
}

// Opened with 0600 at creation, so the PIN is never readable by others even for an instant;
// fchmod also tightens a file that already existed with looser bits.
void store_pin(const std::string& path, const std::string& pin) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPinFileMode);
  if (fd < 0) return;
  std::string text = pin + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::fchmod(fd, kPinFileMode);
  ::close(fd);
}

// The stored PIN's first line, with the file and its folder made owner-only on the way: a PIN
// left readable by other users of the machine is no secret. nullopt when there is no file to read.
std::optional<std::string> read_stored_line(const std::string& dir, const std::string& path) {
  // Non-blocking so that a FIFO in its place cannot hold start-up; only a regular file is a PIN file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ::fchmod(fd, kPinFileMode);  // fails harmlessly on a file that is not ours
  ::chmod(dir.c_str(), kPinDirMode);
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

}  // namespace

std::string trim_pin_line(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) {
    line.pop_back();
  }
  return line;
}

std::string load_or_create_pin(const std::string& home) {
  if (home.empty()) return "";
  const std::string dir = home + "/.corvalink";
  const std::string path = dir + "/pin.txt";

  if (std::optional<std::string> line = read_stored_line(dir, path)) {
    std::string pin = trim_pin_line(std::move(*line));
    if (pin.size() > kMinStoredPinLength) return pin;
  }

  ::mkdir(dir.c_str(), kPinDirMode);  // an existing directory is fine, and made owner-only too
  ::chmod(dir.c_str(), kPinDirMode);
  std::string pin = draw_pin();
  store_pin(path, pin);  // a failure to store is silent: the PIN still holds for this run
  return pin;
}

}  // namespace corvalink
