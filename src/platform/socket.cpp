// Socket helpers built on the system calls of platform/socket.h and platform/socket_wait.h, the
// same on every system.
#include "platform/socket.h"

#include <algorithm>

#include "platform/socket_wait.h"

namespace corvalink {

sockaddr_in ipv4_address(const std::string& host, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);  // not dotted IPv4: stays 0.0.0.0
  return addr;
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

bool send_all(int fd, std::string_view data) {
  std::size_t off = 0;
  while (off < data.size()) {
    const IoResult sent = send_some(fd, data.substr(off));
    if (sent.status != IoStatus::kData) return false;
    off += sent.count;
  }
  return true;
}

Received recv_before(int fd, char* buf, std::size_t len, std::chrono::steady_clock::time_point deadline,
                     std::chrono::milliseconds max_wait) {
  using namespace std::chrono;
  const auto time_left = [deadline] { return duration_cast<milliseconds>(deadline - steady_clock::now()); };
  auto left = time_left();
  if (left.count() <= 0) return {RecvStatus::kTimedOut, 0};
  // The bytes are mostly there already (a request follows its connection at once): the receive
  // comes first, and the wait only when it finds nothing.
  IoResult got = recv_nowait(fd, buf, len);
  while (got.status == IoStatus::kWouldBlock) {
    // A quiet spell of max_wait ends the wait as the deadline does.
    const Ready ready = wait_readable(fd, static_cast<int>(std::min(left, max_wait).count()));
    if (ready == Ready::kTimedOut) return {RecvStatus::kTimedOut, 0};
    if (ready == Ready::kFailed) return {RecvStatus::kClosed, 0};
    got = recv_nowait(fd, buf, len);
    if (got.status != IoStatus::kWouldBlock) break;
    left = time_left();  // woken for nothing
    if (left.count() <= 0) return {RecvStatus::kTimedOut, 0};
  }
  if (got.status == IoStatus::kData) return {RecvStatus::kData, got.count};
  return {RecvStatus::kClosed, 0};
}

std::size_t discard_pending(int fd, std::size_t limit) {
  char sink[4096];
  std::size_t total = 0;
  while (total < limit) {
    const IoResult got = recv_nowait(fd, sink, std::min(sizeof sink, limit - total));
    if (got.status != IoStatus::kData) return total;
    total += got.count;
  }
  return total;
}

}  // namespace corvalink
