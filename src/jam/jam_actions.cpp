// The /api/jam actions: toggle, freeze, join, member edits, rotate, Wi-Fi, clear, bulk import.
// Every function here runs under the jam lock and does no I/O.
#include "jam/jam_actions.h"

#include <array>
#include <string_view>
#include <vector>

#include "jam/jam.h"
#include "json/lenient.h"
#include "jam/jam_seats.h"
#include "jam/jam_secrets.h"
#include "jam/jam_state.h"
#include "jam/jam_texts.h"

namespace corvalink {

namespace {

// A request member given at all (any type, null included).
bool has(const Json& body, std::string_view key) {
  return body.is_object() && body.get_object().find(key) != body.get_object().end();
}

bool flag_of(const Json& body, std::string_view key) { return body.at(key).as_bool(false); }

bool member_flag(const Json& member, std::string_view key) { return member.at(key).as_bool(false); }

// A track list from a request, stored in the form the track test reads it: each element as an
// integer (a non-number becomes -1, which the track test already reads as "every track"), at
// most kJamMaxTracks of them, so a join cannot park megabytes of arbitrary JSON in the table.
Json track_list(const Json& tracks) {
  Json out = Json::array();
  for (const Json& t : tracks.get_array()) {
    if (out.size() >= kJamMaxTracks) break;
    out.push_back(lenient_int(t, -1));
  }
  return out;
}

// The ids an action gave out, for the secrets handed over afterwards.
struct Taken {
  std::vector<std::string> handed;  // given to a phone by a join: a fresh secret replaces any on record
  std::vector<std::string> seated;  // seated by the admin: a secret only where none is on record
};

std::string toggle(JamTable& s, const Json& body, const std::string& requester_id, bool admin) {
  if (s.jam_enabled && !admin) return kJamMsgAdminOnly;
  s.jam_enabled = has(body, "enabled") ? flag_of(body, "enabled") : !s.jam_enabled;
  // Whoever switches jam mode on with an id leads the jam; an id-less client leaves the admin as it was.
  if (s.jam_enabled && !requester_id.empty()) s.jam_admin_id = requester_id;
  if (!s.jam_enabled) s.jam_frozen = false;
  return "";
}

std::string freeze(JamTable& s, const Json& body, bool admin) {
  if (!admin) return kJamMsgAdminOnly;
  s.jam_frozen = has(body, "frozen") ? flag_of(body, "frozen") : !s.jam_frozen;
  return "";
}

// The record a musician's own join or release acts on: an id-less client joins as "guest".
std::string own_id(const std::string& requester_id) {
  return jam_cut(requester_id.empty() ? kJamGuestId : requester_id, kJamClientIdMaxBytes);
}

// Open to everyone, so a musician can register before any right applies; only an admin may
// join as "admin" or write another client's record (anyone else could otherwise replace a
// bandmate's rights with their own choice). An id with a secret on record belongs to its holder:
// a phone that copied a bandmate's public id cannot take over the slot. A join by the admin or
// the Mac is a seat; anyone else's is the phone's own record, one per address (jam_seats.h).
std::string join(JamTable& s, const Json& body, const JamRequester& who, Taken& taken) {
  const std::string& requester_id = who.id;
  const bool admin = who.is_admin;
  const std::string id = jam_cut(body.at("client_id").as_string_or(own_id(requester_id)), kJamClientIdMaxBytes);
  if (!admin && id != own_id(requester_id)) return kJamMsgAdminOnly;
  if (!jam_may_take_id(s, id, who)) return kJamMsgAdminOnly;
  std::string role = body.at("role").as_string_or(kJamDefaultRole);
  if (role == "admin" && !admin) role = kJamDefaultRole;
  const bool seat = admin || who.is_loopback;
  if (!(seat ? jam_admit_seat(s, id) : jam_admit_self_join(s, id, who.address))) return kJamMsgTableFull;

  Json record = jam_role_defaults(role, body.at("name").as_string_or(kJamDefaultName),
                                  lenient_int(body.at("track_index"), -1));
  if (body.at("tracks").is_array()) record["tracks"] = track_list(body.at("tracks"));
  s.jam_assignments[id] = std::move(record);  // the last join of an id wins, flags and stamps included
  taken.handed.push_back(id);
  return "";
}

std::string set_member(JamTable& s, const Json& body, bool admin, Taken& taken) {
  if (!admin) return kJamMsgAdminOnly;
  const std::string id = jam_cut(body.at("client_id").as_string_or(""), kJamClientIdMaxBytes);
  if (id.empty()) return "";
  if (!jam_admit_seat(s, id)) return kJamMsgTableFull;  // an edit by the admin is a grant: held from now on
  auto it = s.jam_assignments.find(id);
  if (it == s.jam_assignments.end()) {
    it = s.jam_assignments
             .emplace(id, jam_role_defaults(body.at("role").as_string_or(kJamDefaultRole),
                                            body.at("name").as_string_or(kJamDefaultName), -1))
             .first;
  }
  Json& rec = it->second;
  taken.seated.push_back(id);

  // The role first, as a full rebuild; the explicit fields below then override its defaults.
  if (has(body, "role")) {
    const std::string name = has(body, "name") ? body.at("name").as_string_or(kJamDefaultName)
                                               : rec.at("name").as_string_or(kJamDefaultName);
    const int track = has(body, "track_index") ? lenient_int(body.at("track_index"), -1) : lenient_int(rec.at("track_index"), -1);
    rec = jam_role_defaults(body.at("role").as_string_or(kJamDefaultRole), name, track);
  }
  if (has(body, "name")) rec["name"] = jam_cut(body.at("name").as_string_or(kJamDefaultName), kJamNameMaxBytes);
  if (has(body, "track_index")) {
    const int track = lenient_int(body.at("track_index"), -1);
    rec["track_index"] = track;
    Json tracks = Json::array();
    if (track >= 0) tracks.push_back(track);
    rec["tracks"] = std::move(tracks);
  }
  if (body.at("tracks").is_array()) rec["tracks"] = track_list(body.at("tracks"));
  for (const char* key : {"allow_clips", "allow_mixer", "allow_keys", "allow_fx", "allow_transport", "muted"}) {
    if (has(body, key)) rec[key] = flag_of(body, key);
  }
  return "";
}

std::string mute_member(JamTable& s, const Json& body, bool admin) {
  if (!admin) return kJamMsgAdminOnly;
  auto it = s.jam_assignments.find(body.at("client_id").as_string_or(""));
  if (it == s.jam_assignments.end()) return "";
  Json& rec = it->second;
  rec["muted"] = has(body, "muted") ? flag_of(body, "muted") : !member_flag(rec, "muted");
  return "";
}

std::string remove_member(JamTable& s, const Json& body) {
  s.jam_assignments.erase(body.at("client_id").as_string_or(""));
  return "";
}

// What passes to the previous member on a rotation; name, pause, transport right and time
// stamps stay with the person.
constexpr std::array<const char*, 8> kRotatedMembers = {"role",        "track_index", "tracks",     "views",
                                                        "allow_clips", "allow_mixer", "allow_keys", "allow_fx"};

std::string rotate(JamTable& s, bool admin) {
  if (!admin) return kJamMsgAdminOnly;
  std::vector<std::string> ids;  // ascending, as the map iterates
  for (const auto& [id, rec] : s.jam_assignments) {
    const Json& role = rec.at("role");
    if (id == s.jam_admin_id || (role.is_string() && role.as_string() == "admin")) continue;
    ids.push_back(id);
  }
  const std::size_t n = ids.size();
  if (n < 2) return "";
  std::vector<Json> before;
  before.reserve(n);
  for (const auto& id : ids) before.push_back(s.jam_assignments[id]);
  for (std::size_t i = 0; i < n; ++i) {
    Json& rec = s.jam_assignments[ids[i]];
    const Json& from = before[(i + 1) % n];
    for (const char* key : kRotatedMembers) rec[key] = from.at(key);  // missing reads as null
  }
  return "";
}

std::string set_wifi(JamTable& s, const Json& body, bool admin) {
  if (!admin) return kJamMsgAdminOnly;
  if (has(body, "ssid")) s.jam_wifi_ssid = jam_cut(body.at("ssid").as_string_or(kJamDefaultWifiSsid), kJamWifiMaxBytes);
  if (has(body, "password")) s.jam_wifi_pass = jam_cut(body.at("password").as_string_or(""), kJamWifiMaxBytes);
  return "";
}

std::string clear(JamTable& s, bool admin) {
  if (!admin) return kJamMsgAdminOnly;
  s.jam_assignments.clear();
  return "";
}

// Any other action: the admin restores a whole jam. Records are stored as given; every reader
// tolerates odd ones. Only their count is bounded, checked before anything changes.
std::string bulk_import(JamTable& s, const Json& body, bool admin, Taken& taken) {
  if (!admin) return kJamMsgAdminOnly;
  const Json& assignments = body.at("assignments");
  if (assignments.is_object() && assignments.size() > kJamMaxMembers) return kJamMsgTableFull;
  if (has(body, "enabled")) s.jam_enabled = flag_of(body, "enabled");
  if (assignments.is_object()) {
    s.jam_assignments.clear();
    s.jam_self_joins.clear();  // every imported record is the admin's
    for (const auto& [id, rec] : assignments.get_object()) {
      s.jam_assignments.emplace(id, rec);
      taken.seated.push_back(id.str());
    }
  }
  return "";
}

std::string apply(JamTable& s, const std::string& action, const Json& body, const JamRequester& who, Taken& taken) {
  const std::string& requester_id = who.id;
  const bool admin = who.is_admin;
  if (action == "toggle") {
    std::string refusal = toggle(s, body, requester_id, admin);
    // Switching jam mode on with an id seats that id as the admin.
    if (refusal.empty() && s.jam_enabled && !requester_id.empty()) taken.handed.push_back(requester_id);
    return refusal;
  }
  if (action == "freeze") return freeze(s, body, admin);
  if (action == "claim" || action == "join") return join(s, body, who, taken);
  if (action == "set_member") return set_member(s, body, admin, taken);
  if (action == "mute_member") return mute_member(s, body, admin);
  // Leaving is open to everyone, for their own record only; removing someone else is a kick.
  if (action == "release") {
    const std::string id = body.at("client_id").as_string_or("");
    if (!admin && id != own_id(requester_id)) return kJamMsgAdminOnly;
    if (!jam_may_take_id(s, id, who)) return kJamMsgAdminOnly;  // a held seat leaves with its holder
    return remove_member(s, body);
  }
  if (action == "kick") return admin ? remove_member(s, body) : kJamMsgAdminOnly;
  if (action == "rotate") return rotate(s, admin);
  if (action == "set_wifi") return set_wifi(s, body, admin);
  if (action == "clear") return clear(s, admin);
  return bulk_import(s, body, admin, taken);
}

// Hands out the secrets of the ids an action gave out. The requester's own id goes back as its
// secret; an id taken for someone else goes to the admin as a seat, to pass on (a join link),
// so that nobody else can use a seated id before its musician arrives. A seated id that a phone
// already holds keeps its secret: editing a member's rights must not log that phone out.
void hand_out_secrets(JamTable& s, const Taken& taken, const JamRequester& who, JamActionResult& result) {
  const std::string own = own_id(who.id);
  auto give = [&](const std::string& id, bool replace) {
    if (id == own || id == who.id) {
      result.secret = jam_issue_secret(s, id, who);
      return;
    }
    std::string& stored = s.jam_secrets[id];
    if (!stored.empty() && !replace) return;
    stored = jam_new_secret();
    result.seats[id] = stored;
  };
  for (const std::string& id : taken.handed) give(id, true);
  for (const std::string& id : taken.seated) give(id, false);
}

}  // namespace

JamActionResult jam_apply_action(JamTable& s, const std::string& action, const Json& body,
                                        const JamRequester& who) {
  JamActionResult result;
  Taken taken;
  result.refusal = apply(s, action, body, who, taken);
  if (!result.refusal.empty()) return result;
  hand_out_secrets(s, taken, who, result);
  jam_prune_secrets(s);
  jam_prune_self_joins(s);
  return result;
}

}  // namespace corvalink
