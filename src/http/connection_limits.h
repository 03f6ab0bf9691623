// ConnectionLimits: who may hold one of the server's connection slots. Plain bookkeeping, not
// thread-safe: the server calls it under its own lock, once per accept, upgrade and close.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "platform/socket.h"

namespace corvalink {

// Every connection, HTTP request or WebSocket session, holds one slot until it is closed.
inline constexpr std::size_t kMaxClients = 128;
// Slots that only this machine may take: the Mac's own browser and scripts still get in when
// the LAN has filled the rest. Other machines share kMaxClients - kLoopbackReserve (112).
inline constexpr std::size_t kLoopbackReserve = 16;
// One other machine holds at most this many connections: a phone needs a WebSocket session and
// a handful of requests at once, and one misbehaving address cannot take the LAN's share.
inline constexpr std::size_t kMaxPerAddress = 32;
// One network block (an IPv4 /24, an IPv6 /64: one home or office segment) holds at most this
// many: a machine with many addresses cannot take the LAN's share through them, and a house of
// phones and tablets, all on one /24, still has 64, eight per device for eight devices.
inline constexpr std::size_t kMaxPerBlock = 64;
// WebSocket sessions last as long as a phone stays open; they may take at most three quarters
// of the slots, so that 32 are always left for plain requests (16 of those for this machine).
inline constexpr std::size_t kMaxSessions = 96;
// Sessions only this machine may open, as kLoopbackReserve keeps slots: the Mac's own app still
// connects when the LAN holds every other session (88).
inline constexpr std::size_t kLoopbackSessionReserve = 8;

// The block `address` (numeric IPv4 or IPv6) belongs to for kMaxPerBlock: "a.b.c.0/24", or the
// /64 prefix; an IPv4-mapped IPv6 address counts as its IPv4 address. Anything else is its own
// block.
std::string address_block(const std::string& address);

class ConnectionLimits {
 public:
  enum class Admission { kAdmitted, kServerFull, kAddressFull, kBlockFull };

  // Takes a slot for `peer` unless a limit forbids it.
  Admission admit(const Peer& peer);
  // Gives back a slot taken by `admit`; `was_session` when it had become a WebSocket session.
  void release(const Peer& peer, bool was_session);
  // An admitted connection from `peer` turns into a WebSocket session. False (nothing counted)
  // when the sessions' share is taken, for the LAN the share less the loopback's.
  bool begin_session(const Peer& peer);

  std::size_t open() const { return open_; }
  std::size_t sessions() const { return sessions_; }

 private:
  std::size_t open_ = 0;
  std::size_t lan_open_ = 0;                            // of open_, those from other machines
  std::size_t sessions_ = 0;                            // of open_, WebSocket sessions
  std::size_t lan_sessions_ = 0;                        // of sessions_, those from other machines
  std::map<std::string, std::size_t> per_address_{};    // other machines only; no zero entries
  std::map<std::string, std::size_t> per_block_{};      // the same, by address_block
};

}  // namespace corvalink
