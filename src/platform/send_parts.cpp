// sendmsg with two pieces, advanced past whatever each partial write took.
#include "platform/send_parts.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

namespace corvalink {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

}  // namespace

bool send_both(int fd, std::string_view first, std::string_view second) {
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
    const ssize_t n = ::sendmsg(fd, &msg, kSendFlags);
    if (n < 0 && errno == EINTR) {
      sent = 0;
      continue;
    }
    if (n <= 0) return false;
    sent = static_cast<std::size_t>(n);
  }
}

}  // namespace corvalink
