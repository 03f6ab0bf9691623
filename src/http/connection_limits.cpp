// The slot arithmetic of ConnectionLimits: the shared cap, the loopback reserve, the per-address
// and per-block caps and the WebSocket share.
#include "http/connection_limits.h"

#include <cstring>

#include "platform/inet.h"

namespace corvalink {

namespace {

// Counts one slot of `key` down, dropping the entry at zero.
void count_down(std::map<std::string, std::size_t>& counts, const std::string& key) {
  auto it = counts.find(key);
  if (it == counts.end()) return;
  if (--it->second == 0) counts.erase(it);
}

}  // namespace

std::string address_block(const std::string& address) {
  in_addr v4{};
  in6_addr v6{};
  const bool is_v6 = inet_pton(AF_INET6, address.c_str(), &v6) == 1;
  if (is_v6 && !IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memset(&v6.s6_addr[8], 0, 8);  // the /64 prefix
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
  }
  if (is_v6) std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);  // IPv4-mapped: its last four bytes
  if (!is_v6 && inet_pton(AF_INET, address.c_str(), &v4) != 1) return address;
  v4.s_addr = htonl(ntohl(v4.s_addr) & 0xFFFFFF00u);  // the /24
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &v4, text, sizeof text);
  return std::string(text) + "/24";
}

ConnectionLimits::Admission ConnectionLimits::admit(const Peer& peer) {
  if (open_ >= kMaxClients) return Admission::kServerFull;
  if (peer.loopback) {
    ++open_;
    return Admission::kAdmitted;
  }
  if (lan_open_ >= kMaxClients - kLoopbackReserve) return Admission::kServerFull;
  const auto mine = per_address_.find(peer.address);
  if (mine != per_address_.end() && mine->second >= kMaxPerAddress) return Admission::kAddressFull;
  const std::string block = address_block(peer.address);
  const auto neighbours = per_block_.find(block);
  if (neighbours != per_block_.end() && neighbours->second >= kMaxPerBlock) return Admission::kBlockFull;
  ++per_address_[peer.address];
  ++per_block_[block];
  ++lan_open_;
  ++open_;
  return Admission::kAdmitted;
}

void ConnectionLimits::release(const Peer& peer, bool was_session) {
  if (open_ > 0) --open_;
  if (was_session && sessions_ > 0) --sessions_;
  if (peer.loopback) return;
  if (was_session && lan_sessions_ > 0) --lan_sessions_;
  if (lan_open_ > 0) --lan_open_;
  count_down(per_address_, peer.address);
  count_down(per_block_, address_block(peer.address));
}

bool ConnectionLimits::begin_session(const Peer& peer) {
  if (sessions_ >= kMaxSessions) return false;
  if (!peer.loopback && lan_sessions_ >= kMaxSessions - kLoopbackSessionReserve) return false;
  ++sessions_;
  if (!peer.loopback) ++lan_sessions_;
  return true;
}

}  // namespace corvalink
