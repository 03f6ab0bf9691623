// WSAPoll on one or two sockets (the wake descriptor is a socket on Windows: see wake_pipe).
#include "platform/socket_wait.h"

#include <winsock2.h>

#include "platform/windows/winsock.h"

namespace corvalink {

namespace {

Ready wait_for(int fd, SHORT events, SHORT bad, int timeout_ms) {
  WSAPOLLFD p{win::to_socket(fd), events, 0};
  const int ready = WSAPoll(&p, 1, timeout_ms);
  if (ready == 0) return Ready::kTimedOut;
  if (ready < 0) return Ready::kFailed;
  return (p.revents & bad) ? Ready::kFailed : Ready::kYes;
}

}  // namespace

Ready wait_readable(int fd, int timeout_ms) { return wait_for(fd, POLLRDNORM, POLLNVAL, timeout_ms); }

Ready wait_writable(int fd, int timeout_ms) { return wait_for(fd, POLLWRNORM, POLLERR | POLLHUP | POLLNVAL, timeout_ms); }

SocketEvents wait_socket(int fd, bool want_write, int wake_fd, int timeout_ms) {
  WSAPOLLFD p[2] = {{win::to_socket(fd), static_cast<SHORT>(POLLRDNORM | (want_write ? POLLWRNORM : 0)), 0},
                    {wake_fd >= 0 ? win::to_socket(wake_fd) : INVALID_SOCKET, POLLRDNORM, 0}};
  const int ready = WSAPoll(p, wake_fd >= 0 ? 2 : 1, timeout_ms);
  SocketEvents out;
  if (ready < 0) {
    out.failed = true;
    return out;
  }
  out.timed_out = ready == 0;
  out.readable = (p[0].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
  out.woken = wake_fd >= 0 && (p[1].revents & POLLRDNORM) != 0;
  return out;
}

}  // namespace corvalink
