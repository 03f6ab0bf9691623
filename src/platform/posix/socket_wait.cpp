// poll() on one or two descriptors.
#include "platform/socket_wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace corvalink {

namespace {

// A signal cuts poll short: it is asked again for the time left.
Ready wait_for(int fd, short events, short bad, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready == 0) return Ready::kTimedOut;
    if (ready > 0) return (p.revents & bad) ? Ready::kFailed : Ready::kYes;
    if (errno != EINTR) return Ready::kFailed;
    timeout_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (timeout_ms <= 0) return Ready::kTimedOut;
  }
}

}  // namespace

Ready wait_readable(int fd, int timeout_ms) { return wait_for(fd, POLLIN, POLLNVAL, timeout_ms); }

Ready wait_writable(int fd, int timeout_ms) { return wait_for(fd, POLLOUT, POLLERR | POLLHUP | POLLNVAL, timeout_ms); }

SocketEvents wait_socket(int fd, bool want_write, int wake_fd, int timeout_ms) {
  pollfd p[2] = {{fd, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0}, {wake_fd, POLLIN, 0}};
  const int ready = ::poll(p, wake_fd >= 0 ? 2 : 1, timeout_ms);
  SocketEvents out;
  if (ready < 0) {
    out.failed = errno != EINTR;
    return out;
  }
  out.timed_out = ready == 0;
  out.readable = (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  out.woken = wake_fd >= 0 && (p[1].revents & POLLIN) != 0;
  return out;
}

}  // namespace corvalink
