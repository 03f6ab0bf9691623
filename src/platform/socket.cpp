// POSIX socket helpers; the only place that knows how each system suppresses SIGPIPE.
#include "platform/socket.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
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

IoResult recv_some(int fd, char* buf, std::size_t len) { return recv_with(fd, buf, len, 0); }

IoResult recv_nowait(int fd, char* buf, std::size_t len) { return recv_with(fd, buf, len, MSG_DONTWAIT); }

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

IoResult send_nowait(int fd, std::string_view data) {
  ssize_t n;
  do {
    n = ::send(fd, data.data(), data.size(), kSendFlags | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) return {IoStatus::kData, static_cast<std::size_t>(n)};
  return {n == 0 ? IoStatus::kFailed : status_of_error(errno), 0};  // a send that moves nothing is no progress
}

bool send_all(int fd, std::string_view data) {
  std::size_t off = 0;
  while (off < data.size()) {
    const ssize_t n = send_nosignal(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

void set_recv_timeout(int fd, int recv_ms) {
  timeval tv = to_timeval(recv_ms);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

sockaddr_in ipv4_address(const std::string& host, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);  // not dotted IPv4: stays 0.0.0.0
  return addr;
}

Peer peer_of(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  return peer_from(addr);
}

Peer peer_from(const sockaddr_storage& addr) {
  Peer peer;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    peer.loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  } else if (addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    peer.loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  peer.address = text;
  return peer;
}

Received recv_before(int fd, char* buf, std::size_t len, std::chrono::steady_clock::time_point deadline,
                     std::chrono::milliseconds max_wait) {
  using namespace std::chrono;
  while (true) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return {RecvStatus::kTimedOut, 0};
    const auto wait = std::min(left, max_wait);
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return {RecvStatus::kClosed, 0};
    // A quiet spell of max_wait ends the wait as the deadline does.
    if (ready == 0) return {RecvStatus::kTimedOut, 0};
    const ssize_t n = ::recv(fd, buf, len, MSG_DONTWAIT);
    if (n > 0) return {RecvStatus::kData, static_cast<std::size_t>(n)};
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return {RecvStatus::kClosed, 0};
  }
}

std::size_t discard_pending(int fd, std::size_t limit) {
  char sink[4096];
  std::size_t total = 0;
  while (total < limit) {
    const ssize_t n = ::recv(fd, sink, std::min(sizeof sink, limit - total), MSG_DONTWAIT);
    if (n <= 0) return total;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void set_socket_timeouts(int fd, int recv_ms, int send_ms) {
  set_recv_timeout(fd, recv_ms);
  timeval tv = to_timeval(send_ms);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace corvalink
