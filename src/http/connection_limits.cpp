// The slot arithmetic of ConnectionLimits: the shared cap, the loopback reserve, the per-address
// and per-block caps, the WebSocket share, and the unproven connections a newcomer may displace.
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

ConnectionLimits::Admitted ConnectionLimits::admit(const Peer& peer) {
  Admitted out;
  if (peer.loopback) {
    if (open_ >= kMaxClients) return out;
    ++open_;
    out.verdict = Admission::kAdmitted;
    out.id = next_id_++;
    records_.emplace(out.id, Record{peer, ""});
    return out;
  }
  const auto mine = per_address_.find(peer.address);
  if (mine != per_address_.end() && mine->second >= kMaxPerAddress) {
    out.verdict = Admission::kAddressFull;
    return out;
  }
  std::string block = address_block(peer.address);
  // The narrowest full limit names whose slot may be taken: the block's oldest unproven one
  // frees the LAN's share too, one of another block would not free this block.
  Admission full = Admission::kAdmitted;
  const std::set<Id>* candidates = nullptr;
  const auto neighbours = per_block_.find(block);
  if (neighbours != per_block_.end() && neighbours->second >= kMaxPerBlock) {
    full = Admission::kBlockFull;
    const auto unproven = unproven_by_block_.find(block);
    if (unproven != unproven_by_block_.end()) candidates = &unproven->second;
  } else if (open_ >= kMaxClients || lan_open_ >= kMaxClients - kLoopbackReserve) {
    full = Admission::kServerFull;
    candidates = &unproven_;
  }
  if (full != Admission::kAdmitted) {
    if (!candidates || candidates->empty()) {
      out.verdict = full;
      return out;
    }
    out.displaced = *candidates->begin();
    out.displaced_for = full;
    drop(records_.find(out.displaced));
  }

  ++per_address_[peer.address];
  ++per_block_[block];
  ++lan_open_;
  ++open_;
  out.verdict = Admission::kAdmitted;
  out.id = next_id_++;
  unproven_.insert(out.id);
  unproven_by_block_[block].insert(out.id);
  records_.emplace(out.id, Record{peer, std::move(block)});
  return out;
}

void ConnectionLimits::release(Id id) {
  auto it = records_.find(id);
  if (it != records_.end()) drop(it);
}

void ConnectionLimits::drop(std::map<Id, Record>::iterator it) {
  const Record& r = it->second;
  --open_;
  if (r.session) --sessions_;
  if (!r.peer.loopback) {
    if (r.session) --lan_sessions_;
    --lan_open_;
    count_down(per_address_, r.peer.address);
    count_down(per_block_, r.block);
    if (!r.proven) forget_unproven(it->first, r.block);
  }
  records_.erase(it);
}

void ConnectionLimits::forget_unproven(Id id, const std::string& block) {
  unproven_.erase(id);
  auto in_block = unproven_by_block_.find(block);
  if (in_block == unproven_by_block_.end()) return;
  in_block->second.erase(id);
  if (in_block->second.empty()) unproven_by_block_.erase(in_block);
}

bool ConnectionLimits::prove(Id id) {
  auto it = records_.find(id);
  if (it == records_.end()) return false;
  Record& r = it->second;
  if (!r.proven && !r.peer.loopback) forget_unproven(id, r.block);
  r.proven = true;
  return true;
}

bool ConnectionLimits::begin_session(Id id) {
  auto it = records_.find(id);
  if (it == records_.end()) return false;
  Record& r = it->second;
  if (sessions_ >= kMaxSessions) return false;
  if (!r.peer.loopback && lan_sessions_ >= kMaxSessions - kLoopbackSessionReserve) return false;
  prove(id);
  r.session = true;
  ++sessions_;
  if (!r.peer.loopback) ++lan_sessions_;
  return true;
}

}  // namespace corvalink
