// The rights answered with the jam state: one reach per class, then one entry per declared name.
#include "api/jam_rights.h"

#include <map>

#include "api/routes.h"
#include "api/ws_messages.h"
#include "jam/jam.h"
#include "jam/jam_gate.h"

namespace corvalink {

namespace {

Json reach_json(const JamReach& reach) {
  if (!reach.allowed) return Json(false);
  if (reach.every_track) return Json(true);
  Json tracks = Json::array();
  for (std::int64_t t : reach.tracks) tracks.push_back(Json(t));
  return tracks;
}

}  // namespace

Json jam_rights(const JamTable& jam, const std::string& client_id, bool is_loopback) {
  std::map<JamClass, Json> by_class;
  auto entry = [&](const JamRule& rule) -> const Json& {
    auto it = by_class.find(rule.action_class);
    if (it != by_class.end()) return it->second;
    const std::string name(jam_class_name(rule.action_class));
    return by_class.emplace(rule.action_class, reach_json(jam_reach(jam, client_id, is_loopback, name)))
        .first->second;
  };

  Json may = Json::object();
  for (const PostRoute& route : post_routes()) {
    if (route.answer && route.jam.action_class != JamClass::kUngated) may[std::string(route.path)] = entry(route.jam);
  }
  for (const WsMessageRule& message : ws_message_rules()) may[std::string(message.t)] = entry(*message.jam);

  Json you = Json::object();
  you["admin"] = jam_is_admin(jam, client_id, is_loopback);
  you["unrestricted"] = jam_unrestricted(jam, client_id, is_loopback);
  you["may"] = std::move(may);
  return you;
}

}  // namespace corvalink
