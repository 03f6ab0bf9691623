// The admin test, the track test and the permission decision every control request passes.
#include <cstdint>
#include <vector>

#include "jam/jam.h"
#include "jam/jam_state.h"
#include "jam/jam_texts.h"
#include "platform/clock.h"

namespace corvalink {

namespace {

// Member records may come from a bulk import unchecked: a wrong type reads as "none" (-1).
std::int64_t track_number(const Json& v) { return v.as_int(-1); }

const std::string& role_of(const Json& member) {
  static const std::string kNone;
  const Json& role = member.at("role");
  return role.is_string() ? role.as_string() : kNone;
}

// A right or flag counts only as a boolean true or a non-zero integer.
bool flag(const Json& member, std::string_view key) { return member.at(key).as_bool(false); }

// Calls `visit` with each track a member is given ("tracks" when it lists any, else its own
// "track_index"; -1 stands for every track) until it returns true.
template <typename Visit>
bool any_member_track(const Json& member, Visit visit) {
  const Json& tracks = member.at("tracks");
  if (tracks.is_array() && tracks.size() > 0) {
    for (const Json& t : tracks.get_array()) {
      if (visit(track_number(t))) return true;
    }
    return false;
  }
  return visit(track_number(member.at("track_index")));
}

// Whether the class tests the track for this member.
bool tests_track(const Json& member, const std::string& action_class) {
  if (action_class == "clip" || action_class == "mixer") return true;
  return action_class == "fx" && role_of(member) != "fx";
}

// Step 8 of the decision, for a registered, active member. "" when allowed.
std::string decide_class(const Json& member, const std::string& action_class, int track_index) {
  if (action_class == "transport") return flag(member, "allow_transport") ? "" : kJamMsgTransport;
  if (action_class == "clip") {
    if (!flag(member, "allow_clips")) return kJamMsgClips;
    return jam_track_allowed(member, track_index) ? "" : kJamMsgTrack;
  }
  if (action_class == "mixer") {
    if (!flag(member, "allow_mixer")) return kJamMsgMixer;
    return jam_track_allowed(member, track_index) ? "" : kJamMsgTrack;
  }
  if (action_class == "fx") {
    if (!flag(member, "allow_fx")) return kJamMsgFx;
    // The "fx" role reaches every track's effects; everyone else stays on their own tracks.
    if (track_index < 0 || role_of(member) == "fx" || jam_track_allowed(member, track_index)) return "";
    return kJamMsgFxTrack;
  }
  if (action_class == "keys") return flag(member, "allow_keys") ? "" : kJamMsgKeys;
  return kJamMsgAdminOnly;
}

}  // namespace

bool jam_is_admin(const JamTable& jam, const std::string& client_id, bool is_loopback) {
  if (client_id.empty()) return is_loopback;
  if (client_id == jam.jam_admin_id) return true;
  auto it = jam.jam_assignments.find(client_id);
  if (it == jam.jam_assignments.end()) return is_loopback;
  return role_of(it->second) == "admin";
}

bool jam_track_allowed(const Json& member, int track_index) {
  if (track_index < 0) return true;
  return any_member_track(member, [&](std::int64_t n) { return n == -1 || n == track_index; });
}

bool jam_unrestricted(const JamTable& jam, const std::string& client_id, bool is_loopback) {
  return !jam.jam_enabled || jam_is_admin(jam, client_id, is_loopback);
}

JamReach jam_reach(const JamTable& jam, const std::string& client_id, bool is_loopback,
                          const std::string& action_class) {
  JamReach reach;
  if (jam_unrestricted(jam, client_id, is_loopback)) {
    reach.allowed = true;
    return reach;
  }
  auto it = jam.jam_assignments.find(client_id);
  if (jam.jam_frozen || it == jam.jam_assignments.end()) return reach;
  const Json& member = it->second;
  if (flag(member, "muted") || role_of(member) == "frozen") return reach;
  // With no track named, the class's own right decides.
  reach.allowed = decide_class(member, action_class, -1).empty();
  if (!reach.allowed || !tests_track(member, action_class)) return reach;
  std::vector<std::int64_t> tracks;
  const bool every = any_member_track(member, [&](std::int64_t n) {
    if (n != -1) tracks.push_back(n);
    return n == -1;
  });
  reach.every_track = every;
  if (!every) reach.tracks = std::move(tracks);
  return reach;
}

std::string jam_check_action(JamTable& jam, const std::string& client_id, bool is_loopback,
                             const std::string& action_class, int track_index, bool destructive, bool* is_admin) {
  const bool admin = jam_is_admin(jam, client_id, is_loopback);
  if (is_admin) *is_admin = admin;
  if (!jam.jam_enabled || admin) return "";
  if (jam.jam_frozen) return kJamMsgFrozen;

  auto it = jam.jam_assignments.find(client_id);
  if (it == jam.jam_assignments.end()) return kJamMsgNotMember;
  Json& member = it->second;
  // Seen counts every checked request, refused or not; act counts only allowed ones. A record
  // that is not an object (bulk import) is left as it is rather than rebuilt by the write.
  const bool stamp = member.is_object();
  if (stamp) member["last_seen"] = wall_seconds();

  if (flag(member, "muted") || role_of(member) == "frozen") return kJamMsgMuted;
  if (destructive) return kJamMsgDestructive;
  std::string refusal = decide_class(member, action_class, track_index);
  if (refusal.empty() && stamp) member["last_act"] = wall_seconds();
  return refusal;
}

std::string JamState::check_action(const std::string& client_id, bool is_loopback, const std::string& action_class,
                                   int track_index, bool destructive, bool* is_admin) {
  return edit([&](JamTable& table) {
    return jam_check_action(table, client_id, is_loopback, action_class, track_index, destructive, is_admin);
  });
}

}  // namespace corvalink
