// The slot arithmetic of ConnectionLimits: the shared cap, the loopback reserve, the per-address
// cap and the WebSocket share.
#include "http/connection_limits.h"

namespace corvalink {

ConnectionLimits::Admission ConnectionLimits::admit(const Peer& peer) {
  if (open_ >= kMaxClients) return Admission::kServerFull;
  if (peer.loopback) {
    ++open_;
    return Admission::kAdmitted;
  }
  if (lan_open_ >= kMaxClients - kLoopbackReserve) return Admission::kServerFull;
  std::size_t& mine = per_address_[peer.address];
  if (mine >= kMaxPerAddress) return Admission::kAddressFull;
  ++mine;
  ++lan_open_;
  ++open_;
  return Admission::kAdmitted;
}

void ConnectionLimits::release(const Peer& peer, bool was_session) {
  if (open_ > 0) --open_;
  if (was_session && sessions_ > 0) --sessions_;
  if (peer.loopback) return;
  if (lan_open_ > 0) --lan_open_;
  auto it = per_address_.find(peer.address);
  if (it == per_address_.end()) return;
  if (--it->second == 0) per_address_.erase(it);
}

bool ConnectionLimits::begin_session() {
  if (sessions_ >= kMaxSessions) return false;
  ++sessions_;
  return true;
}

}  // namespace corvalink
