// The socket calls on POSIX: errno read into statuses, SIGPIPE suppressed per send or per socket.
#include "platform/socket.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvalink {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

timeval to_timeval(int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

// What a failed call's errno means to the caller.
IoStatus status_of_error(int err) {
  if (err == EAGAIN || err == EWOULDBLOCK) return IoStatus::kWouldBlock;
  if (err == ECONNRESET || err == EPIPE) return IoStatus::kReset;
  return IoStatus::kFailed;
}

// A recv() result as an IoResult; EINTR is the caller's to repeat.
IoResult received(ssize_t n) {
  if (n > 0) return {IoStatus::kData, static_cast<std::size_t>(n)};
  if (n == 0) return {IoStatus::kClosed, 0};
  return {status_of_error(errno), 0};
}

IoResult recv_with(int fd, char* buf, std::size_t len, int flags) {
  ssize_t n;
  do {
    n = ::recv(fd, buf, len, flags);
  } while (n < 0 && errno == EINTR);
  return received(n);
}

IoResult send_with(int fd, std::string_view data, int flags) {
  ssize_t n;
  do {
    n = ::send(fd, data.data(), data.size(), flags);
  } while (n < 0 && errno == EINTR);
  if (n > 0) return {IoStatus::kData, static_cast<std::size_t>(n)};
  return {n == 0 ? IoStatus::kFailed : status_of_error(errno), 0};  // a send that moves nothing is no progress
}

// A blocking call that would block has met the socket's time-out.
IoResult timed_out_as_failure(IoResult r) {
  if (r.status == IoStatus::kWouldBlock) r.status = IoStatus::kFailed;
  return r;
}

}  // namespace

void close_socket(int fd) {
  if (fd >= 0) ::close(fd);
}

std::string last_socket_error() { return std::strerror(errno); }

void shutdown_send(int fd) { ::shutdown(fd, SHUT_WR); }

void shutdown_both(int fd) { ::shutdown(fd, SHUT_RDWR); }

void set_no_delay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

IoResult recv_some(int fd, char* buf, std::size_t len) { return timed_out_as_failure(recv_with(fd, buf, len, 0)); }

IoResult recv_nowait(int fd, char* buf, std::size_t len) { return recv_with(fd, buf, len, MSG_DONTWAIT); }

IoResult recv_datagram(int fd, char* buf, std::size_t len, sockaddr_in& from) {
  ssize_t n;
  do {
    socklen_t from_len = sizeof from;
    n = ::recvfrom(fd, buf, len, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
  } while (n < 0 && errno == EINTR);
  return timed_out_as_failure(received(n));
}

void send_datagram(int fd, const sockaddr_in& to, std::string_view datagram) {
  ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void set_no_sigpipe([[maybe_unused]] int fd) {
#ifdef SO_NOSIGPIPE
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
}

ssize_t send_nosignal(int fd, const void* data, std::size_t len) {
  return ::send(fd, data, len, kSendFlags);
}

IoResult send_some(int fd, std::string_view data) { return timed_out_as_failure(send_with(fd, data, kSendFlags)); }

IoResult send_nowait(int fd, std::string_view data) { return send_with(fd, data, kSendFlags | MSG_DONTWAIT); }

void set_recv_timeout(int fd, int recv_ms) {
  timeval tv = to_timeval(recv_ms);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void set_socket_timeouts(int fd, int recv_ms, int send_ms) {
  set_recv_timeout(fd, recv_ms);
  timeval tv = to_timeval(send_ms);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace corvalink
