// Query integers and broadcasts for the control routes.
#include "api/fields.h"

#include <charconv>
#include <stdexcept>

#include "live/live_protocol.h"
#include "ws/hub.h"

namespace corvalink {

int query_int(const Request& req, const std::string& name, int fallback) {
  auto it = req.query_map.find(name);
  if (it == req.query_map.end()) return fallback;
  const std::string& text = it->second;
  // Leading blanks and a sign, then at least one digit; what follows the digits is ignored.
  std::size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) i = text.size();
  const bool plus = i < text.size() && text[i] == '+';  // from_chars takes '-' only
  if (plus) ++i;
  int value = 0;
  const std::from_chars_result r = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (r.ec != std::errc{} || (plus && text[i] == '-')) {
    throw std::runtime_error("Invalid integer for " + name + ": " + text);
  }
  return value;
}

std::string query_text(const Request& req, const std::string& name, const std::string& fallback) {
  auto it = req.query_map.find(name);
  return it == req.query_map.end() ? fallback : it->second;
}

Json track_params(int track) {
  Json p = Json::object();
  p[live_key::kTrackIndex] = track;
  return p;
}

Json device_params(int track, int device) {
  Json p = track_params(track);
  p[live_key::kDeviceIndex] = device;
  return p;
}

void copy_members_but_action(const Json& body, Json& params) {
  if (!body.is_object()) return;
  for (const auto& [key, value] : body.get_object()) {
    if (key != "action") params[key] = value;
  }
}

Json sync_message(std::string_view type, const Request& req) {
  Json m = Json::object();
  m["t"] = type;
  m["cid"] = req.client_id;
  return m;
}

void broadcast_done(WsHub& hub, std::string_view type, const Request& req, std::string_view action,
                    const Json& address, const Json& result) {
  Json m = sync_message(type, req);
  m["action"] = action;
  if (address.is_object()) {
    for (const auto& [key, value] : address.get_object()) m[key] = value;
  }
  m["result"] = result;
  hub.broadcast(m);
}

}  // namespace corvalink
