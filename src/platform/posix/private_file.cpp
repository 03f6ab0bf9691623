// Owner-only files through modes and owners: folders 0700, files 0600 made with O_EXCL and
// renamed into place, opened with O_NOFOLLOW and judged by fstat on the open descriptor, so that
// what is checked is what is read.
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/process_id.h"

namespace corvalink {

namespace {

constexpr mode_t kPrivateDirMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

PrivateError error_at(PrivateFault fault, const std::string& path) { return {fault, path, ""}; }

// The folder holding `path` ("/" for a top-level name, "." for a bare one).
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What an errno from making, writing or renaming says, about `path`.
PrivateError from_errno(int err, const std::string& path) {
  switch (err) {
    case ENOENT: return error_at(PrivateFault::kMissing, path);
    case EROFS: return error_at(PrivateFault::kReadOnlyFs, path);
    case EACCES:
    case EPERM: return error_at(PrivateFault::kNotWritable, path);
    case ENOSPC:
    case EDQUOT: return error_at(PrivateFault::kFull, path);
    case ENOTDIR: return error_at(PrivateFault::kNotAFolder, path);
    case EISDIR: return error_at(PrivateFault::kNotRegular, path);
    case ELOOP: return error_at(PrivateFault::kLink, path);
    default: return {PrivateFault::kOther, path, std::strerror(err)};
  }
}

// Why a file that open() refused may not be used. ELOOP is O_NOFOLLOW meeting a link (EMLINK on
// FreeBSD); otherwise lstat tells a link or a stranger's file from a plain refusal.
PrivateError refusal(int err, const std::string& path) {
  if (err == ELOOP || err == EMLINK) return error_at(PrivateFault::kLink, path);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return error_at(PrivateFault::kLink, path);
    if (st.st_uid != ::geteuid()) return error_at(PrivateFault::kNotYours, path);
  }
  return {PrivateFault::kOther, path, std::strerror(err)};
}

// Reads until the first line end, or until more than kPrivateLineMax bytes came without one.
PrivateRead first_line(int fd, const std::string& path) {
  PrivateRead out;
  std::string text;
  char buf[512];
  while (text.find('\n') == std::string::npos && text.size() <= kPrivateLineMax) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.error = {PrivateFault::kOther, path, std::strerror(errno)};
      return out;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  const std::size_t end = std::min(text.find('\n'), text.size());
  if (end <= kPrivateLineMax) out.line = text.substr(0, end);
  return out;
}

// 0 when all of `text` went out, else the errno of the failure.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

PrivateError make_private_dir(const std::string& dir) {
  if (::mkdir(dir.c_str(), kPrivateDirMode) == 0) {
    ::chmod(dir.c_str(), kPrivateDirMode);  // the umask may have taken bits from the owner too
    return {};
  }
  // Making a folder fails for what its parent is: missing, a file, read-only, full.
  if (errno != EEXIST) return from_errno(errno, parent_of(dir));
  // A link to a folder is followed: dot-folders kept elsewhere are common, and the folder's owner
  // is checked below whatever the way to it.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? error_at(PrivateFault::kNotAFolder, dir) : from_errno(errno, dir);
  struct stat st {};
  PrivateError out;
  if (::fstat(fd, &st) != 0) {
    out = from_errno(errno, dir);
  } else if (st.st_uid != ::geteuid()) {
    out = error_at(PrivateFault::kNotYours, dir);
  } else {
    ::fchmod(fd, kPrivateDirMode);  // fails harmlessly on a read-only file system
  }
  ::close(fd);
  return out;
}

PrivateRead read_private_line(const std::string& path) {
  // O_NONBLOCK: a FIFO in the file's place opens at once instead of holding start-up, and is
  // then refused as not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return {std::nullopt, refusal(errno, path)};
  }
  struct stat st {};
  PrivateRead out;
  if (::fstat(fd, &st) != 0) {
    out.error = {PrivateFault::kOther, path, std::strerror(errno)};
  } else if (!S_ISREG(st.st_mode)) {
    out.error = error_at(PrivateFault::kNotRegular, path);
  } else if (st.st_uid != ::geteuid()) {
    out.error = error_at(PrivateFault::kNotYours, path);
  } else {
    ::fchmod(fd, kPrivateFileMode);  // a secret found readable by others is tightened
    out = first_line(fd, path);
  }
  ::close(fd);
  return out;
}

PrivateError write_private_file(const std::string& path, std::string_view text) {
  const std::string dir = parent_of(path);
  // A name of this process's own, so two bridges starting together never write into one file.
  const std::string fresh = path + "." + std::to_string(current_process_id()) + ".new";
  ::unlink(fresh.c_str());  // left by a killed run with the same id; a link there goes, its target stays
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return from_errno(errno, dir);
  ::fchmod(fd, kPrivateFileMode);  // exactly 0600 whatever the umask
  int err = write_all(fd, text);
  // Space may be claimed only when the data reaches the disk: a full disk shows at fsync.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(fresh.c_str(), path.c_str()) != 0) err = errno;
  if (err == 0) return {};
  ::unlink(fresh.c_str());
  return from_errno(err, err == EISDIR ? path : dir);
}

}  // namespace corvalink
