// JamState: the jam tables behind their own lock, and the limits on what requests may store in them.
// Memory only: a restart begins with jam mode off and an empty member table.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "json/json.h"

namespace corvalink {

// Byte limits on text kept from requests. Names and ids are cut, never refused.
inline constexpr std::size_t kJamNameMaxBytes = 24;
inline constexpr std::size_t kJamClientIdMaxBytes = 32;
inline constexpr std::size_t kJamWifiMaxBytes = 64;
// Longer than every role name the defaults table knows, so a cut role never gains rights.
inline constexpr std::size_t kJamRoleMaxBytes = 32;
// The journal keeps the action name as its detail; known actions are far shorter.
inline constexpr std::size_t kJamJournalDetailMaxBytes = 64;
// Member table and per-member track list bounds: joins come from any PIN holder, so the table
// must not grow without end (and a phone's own joins give way to the admin's seats: jam_seats.h).
// A jam of more phones than this is not a use case.
inline constexpr std::size_t kJamMaxMembers = 64;
inline constexpr std::size_t kJamMaxTracks = 256;

inline constexpr const char* kJamDefaultName = "Musicien";
inline constexpr const char* kJamDefaultRole = "public";
inline constexpr const char* kJamGuestId = "guest";  // the member id of a client that sent none
inline constexpr const char* kJamDefaultWifiSsid = "Corvalink-Jam";

// The jam tables. Functions that take one work on it as it stands; the tables of the running
// bridge are reached only through a JamState, under its lock.
struct JamTable {
  bool jam_enabled = false;
  bool jam_frozen = false;            // global pause ("Gel"): every non-admin action refused
  std::string jam_admin_id;           // set by "toggle" switching jam mode on; never cleared
  std::string jam_wifi_ssid = kJamDefaultWifiSsid;  // shown to the musicians; the bridge never uses it
  std::string jam_wifi_pass;
  std::map<std::string, Json> jam_assignments;  // client id -> member record, byte order
  // client id -> its secret (jam_secrets.h), for members and the admin id only. Never part of
  // a snapshot, a broadcast or the journal.
  std::map<std::string, std::string> jam_secrets;
  // client id -> the network address of the phone that joined it for itself (jam_seats.h). Every
  // record not listed here was seated, edited or imported by the admin or the Mac, and is held.
  // Never part of a snapshot, a broadcast or the journal.
  std::map<std::string, std::string> jam_self_joins;
};

// The bridge's jam tables behind their lock. Every fader move waits for it, so nothing that waits
// (Live, I/O, the hub or a client's lock) runs under it; it is taken alone.
class JamState {
 public:
  explicit JamState(JamTable initial = {}) : table_(std::move(initial)) {}

  // The permission decision every control request and move passes (decision.cpp): "" when
  // allowed, else the refusal shown to the musician. Always writes the admin test's result to
  // *is_admin. Stamps the member's "last_seen", and "last_act" when allowed.
  std::string check_action(const std::string& client_id, bool is_loopback, const std::string& action_class,
                           int track_index, bool destructive, bool* is_admin);

  // The id a requester acts as, and whether `carried` is the secret on record for `client_id`
  // (jam_secrets.h: jam_verified_id, jam_holds_secret).
  std::string verified_id(const std::string& claimed, bool is_loopback, std::string_view carried) const;
  bool holds_secret(const std::string& client_id, std::string_view carried) const;

  // One edit or reading of several tables at once (a jam action with the state it leaves, a
  // snapshot with the reader's rights): `fn` gets the tables under the lock, and what it returns
  // is returned.
  template <typename Fn>
  decltype(auto) edit(Fn&& fn) {
    std::lock_guard lock(mu_);
    return std::forward<Fn>(fn)(table_);
  }
  template <typename Fn>
  decltype(auto) read(Fn&& fn) const {
    std::lock_guard lock(mu_);
    return std::forward<Fn>(fn)(static_cast<const JamTable&>(table_));
  }

 private:
  mutable std::mutex mu_;
  JamTable table_;
};

// The longest prefix of `s` of at most `max` bytes that splits no UTF-8 character.
std::string jam_cut(const std::string& s, std::size_t max);

}  // namespace corvalink
