// Role defaults: the member record a role starts with. Role names match exactly (case-sensitive).
#include <array>
#include <string_view>

#include "jam/jam.h"
#include "jam/jam_state.h"
#include "platform/clock.h"

namespace corvalink {

namespace {

struct RoleRights {
  std::string_view role;
  bool transport, clips, mixer, keys, fx, muted;
  std::array<const char*, 2> views;  // unused slots are null
};

// "frozen" is a parking role: muted and no rights. Roles not listed get no rights and no views.
constexpr std::array<RoleRights, 7> kRoleTable = {{
    {"admin", true, true, true, true, true, false, {"all"}},
    {"drums", false, true, true, true, false, false, {"clips", "keys"}},
    {"bass", false, true, true, true, false, false, {"clips", "keys"}},
    {"melody", false, true, true, true, false, false, {"keys", "clips"}},
    {"fx", false, false, false, false, true, false, {"perform", "xy"}},
    {"public", false, true, false, false, false, false, {"clips"}},
    {"frozen", false, false, false, false, false, true, {}},
}};

constexpr RoleRights kUnknownRole = {"", false, false, false, false, false, false, {}};

const RoleRights& rights_of(std::string_view role) {
  for (const auto& r : kRoleTable) {
    if (r.role == role) return r;
  }
  return kUnknownRole;
}

}  // namespace

Json jam_role_defaults(const std::string& role, const std::string& name, int track_index) {
  const std::string effective_role = role.empty() ? kJamDefaultRole : jam_cut(role, kJamRoleMaxBytes);
  const RoleRights& r = rights_of(effective_role);

  Json views = Json::array();
  for (const char* v : r.views) {
    if (v) views.push_back(v);
  }
  Json tracks = Json::array();
  if (track_index >= 0) tracks.push_back(track_index);

  Json m = Json::object();
  m["name"] = name.empty() ? std::string(kJamDefaultName) : jam_cut(name, kJamNameMaxBytes);
  m["role"] = effective_role;
  m["track_index"] = track_index;
  m["tracks"] = std::move(tracks);
  m["muted"] = r.muted;
  m["allow_transport"] = r.transport;
  m["allow_clips"] = r.clips;
  m["allow_mixer"] = r.mixer;
  m["allow_keys"] = r.keys;
  m["allow_fx"] = r.fx;
  m["views"] = std::move(views);
  m["last_seen"] = wall_seconds();  // already 0 when the clock is not finite
  m["last_act"] = 0.0;
  return m;
}

}  // namespace corvalink
