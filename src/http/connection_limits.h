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
// WebSocket sessions last as long as a phone stays open; they may take at most three quarters
// of the slots, so that 32 are always left for plain requests (16 of those for this machine).
inline constexpr std::size_t kMaxSessions = 96;

class ConnectionLimits {
 public:
  enum class Admission { kAdmitted, kServerFull, kAddressFull };

  // Takes a slot for `peer` unless a limit forbids it.
  Admission admit(const Peer& peer);
  // Gives back a slot taken by `admit`; `was_session` when it had become a WebSocket session.
  void release(const Peer& peer, bool was_session);
  // An admitted connection turns into a WebSocket session. False (nothing counted) when the
  // sessions' share is taken.
  bool begin_session();

  std::size_t open() const { return open_; }
  std::size_t sessions() const { return sessions_; }

 private:
  std::size_t open_ = 0;
  std::size_t lan_open_ = 0;                            // of open_, those from other machines
  std::size_t sessions_ = 0;                            // of open_, WebSocket sessions
  std::map<std::string, std::size_t> per_address_{};    // other machines only; no zero entries
};

}  // namespace corvalink
