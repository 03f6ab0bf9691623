// sendmsg with two pieces, advanced past whatever each partial write took, within a deadline.
#include "platform/send_parts.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace corvalink {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The socket's send time-out (SO_SNDTIMEO); zero when it has none.
milliseconds send_timeout(int fd) {
  timeval tv{};
  socklen_t len = sizeof tv;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &len) != 0) return milliseconds{0};
  return milliseconds{tv.tv_sec * 1000 + tv.tv_usec / 1000};
}

// Waits until the socket takes more bytes: false at the deadline, after a pause of `pause` (when
// not zero), or when the peer is gone.
bool wait_for_room(int fd, Clock::time_point deadline, milliseconds pause) {
  while (true) {
    milliseconds wait = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (wait.count() <= 0) return false;
    if (pause.count() > 0) wait = std::min(wait, pause);
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
  }
}

}  // namespace

bool send_both(int fd, std::string_view first, std::string_view second, Clock::time_point deadline) {
  std::optional<milliseconds> pause;  // asked only once a write would block: most answers go in one call
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                    {const_cast<char*>(second.data()), second.size()}};
  iovec* next = parts;
  int left = 2;
  std::size_t sent = 0;  // bytes of `next` onwards written by the last call
  while (true) {
    while (left > 0 && sent >= next->iov_len) {
      sent -= next->iov_len;
      ++next;
      --left;
    }
    if (left == 0) return true;
    next->iov_base = static_cast<char*>(next->iov_base) + sent;
    next->iov_len -= sent;
    msghdr msg{};
    msg.msg_iov = next;
    msg.msg_iovlen = static_cast<decltype(msg.msg_iovlen)>(left);
    const ssize_t n = ::sendmsg(fd, &msg, kSendFlags | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) {
      sent = 0;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      sent = 0;
      if (!pause) pause = send_timeout(fd);
      if (!wait_for_room(fd, deadline, *pause)) return false;
      continue;
    }
    if (n <= 0) return false;
    sent = static_cast<std::size_t>(n);
  }
}

}  // namespace corvalink
