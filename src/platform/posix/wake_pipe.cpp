// A non-blocking, close-on-exec pipe: a full pipe already means "woken", so notify ignores EAGAIN.
#include "platform/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvalink {

namespace {

bool set_flags(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

WakePipe::WakePipe() {
  int fds[2];
#ifdef __linux__
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
#else
  // No pipe2 on macOS: the flags follow, and a child started in between may inherit the ends
  // for its life, which costs two descriptors and nothing else.
  if (::pipe(fds) != 0) return;
#endif
  if (!set_flags(fds[0]) || !set_flags(fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
}

WakePipe::~WakePipe() {
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
}

void WakePipe::notify() {
  if (write_fd_ < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(write_fd_, &byte, 1);
}

void WakePipe::drain() {
  if (read_fd_ < 0) return;
  char sink[64];
  while (::read(read_fd_, sink, sizeof sink) > 0) {
  }
}

}  // namespace corvalink
