// ConnectionLimits: who may hold one of the server's connection slots, and whose slot a newcomer
// may take. Plain bookkeeping, not thread-safe: the server calls it under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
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

// Who may be displaced. A connection from another machine is unproven until a request on it has
// passed the origin and token checks, or it has become a WebSocket session (the upgrade route
// ends one that fails them before reading a frame). When its block's or the LAN's share is full,
// a newcomer takes the slot of the oldest unproven connection of that block (or of the LAN)
// rather than being refused, and the one displaced gets the 503 the newcomer would have had.
// So strangers without the PIN who hold half-open connections never shut out a phone that
// brings it. Why displacement, not a smaller share kept for unproven connections: every
// connection starts unproven (one request each, and nothing is known before its head), so such
// a share, once strangers filled it, would refuse the phone's next connection too. Why the
// oldest: a phone's request follows its handshake at once and proves itself (or is answered)
// within milliseconds, while a stranger's connection stays unproven for as long as it lasts, so
// the newest unproven connections are the ones worth keeping. Never displaced: proven
// connections, sessions, this machine's connections (its reserve protects them), and one
// address's own share (kMaxPerAddress still refuses: a stranger never shares a phone's address).
// No new limit or deadline comes with it: the caps above stay what they were.
class ConnectionLimits {
 public:
  using Id = std::uint64_t;  // given by admit, in order of admission; never 0, never reused

  enum class Admission { kAdmitted, kServerFull, kAddressFull, kBlockFull };
  struct Admitted {
    Admission verdict = Admission::kServerFull;
    Id id = 0;         // kAdmitted: the new connection's
    Id displaced = 0;  // kAdmitted: the unproven connection whose slot it took, or 0
    // The limit that was full, when one was displaced: what that connection is told.
    Admission displaced_for = Admission::kAdmitted;
  };

  // Takes a slot for `peer`, displacing an unproven connection if a full limit allows it.
  Admitted admit(const Peer& peer);
  // Gives back the slot of `id`; nothing when it no longer holds one (displaced).
  void release(Id id);
  // The connection showed it may use the API: it is never displaced from now on. False when it
  // no longer holds its slot.
  bool prove(Id id);
  // The connection turns into a WebSocket session (proven, as above). False (nothing counted)
  // when it no longer holds its slot, or the sessions' share is taken, for the LAN the share less
  // the loopback's.
  bool begin_session(Id id);
  bool holds(Id id) const { return records_.contains(id); }

  std::size_t open() const { return open_; }
  std::size_t sessions() const { return sessions_; }

 private:
  struct Record {
    Peer peer;
    std::string block;  // address_block of peer.address; other machines only
    bool proven = false;
    bool session = false;
  };
  void drop(std::map<Id, Record>::iterator it);
  void forget_unproven(Id id, const std::string& block);

  Id next_id_ = 1;
  std::map<Id, Record> records_{};                      // every connection holding a slot
  std::size_t open_ = 0;
  std::size_t lan_open_ = 0;                            // of open_, those from other machines
  std::size_t sessions_ = 0;                            // of open_, WebSocket sessions
  std::size_t lan_sessions_ = 0;                        // of sessions_, those from other machines
  std::map<std::string, std::size_t> per_address_{};    // other machines only; no zero entries
  std::map<std::string, std::size_t> per_block_{};      // the same, by address_block
  // Unproven connections of other machines, oldest (lowest id) first: all, and by block (no
  // empty sets).
  std::set<Id> unproven_{};
  std::map<std::string, std::set<Id>> unproven_by_block_{};
};

}  // namespace corvalink
