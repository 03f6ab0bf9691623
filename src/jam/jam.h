// Jam mode: the member table, role defaults and the permission decision that every control
// request and every fast move passes while jam mode is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "json/json.h"
#include "jam/jam_state.h"

namespace corvalink {

// A fresh member record for `role` (empty means "public"); `name` is cut to 24 bytes.
Json jam_role_defaults(const std::string& role, const std::string& name, int track_index);

// The admin test.
bool jam_is_admin(const JamTable& jam, const std::string& client_id, bool is_loopback);

// Whether `member` may touch `track_index` (negative: always).
bool jam_track_allowed(const Json& member, int track_index);

// "" when allowed, else the refusal shown to the musician. Always writes whether the sender is
// the jam admin to *is_admin. JamState::check_action runs it under the lock.
std::string jam_check_action(JamTable& jam, const std::string& client_id, bool is_loopback,
                             const std::string& action_class, int track_index, bool destructive, bool* is_admin);

// Whether every action passes for this sender: jam mode is off, or it is the admin.
bool jam_unrestricted(const JamTable& jam, const std::string& client_id, bool is_loopback);

// How far an action class reaches for a sender, as jam_check_action would judge it: whether it
// passes at all, and on which tracks. Stamps nothing.
struct JamReach {
  bool allowed = false;
  bool every_track = true;            // else only `tracks` (and actions that name no track)
  std::vector<std::int64_t> tracks;
};
JamReach jam_reach(const JamTable& jam, const std::string& client_id, bool is_loopback,
                          const std::string& action_class);

// The jam state as answered and broadcast, with the number of WebSocket clients counted by the
// caller beforehand (never under the jam lock).
Json jam_snapshot(const JamTable& jam, std::size_t ws_clients);

}  // namespace corvalink
