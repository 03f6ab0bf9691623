// Query integers and broadcast heads for the control routes.
#include "api/fields.h"

#include <charconv>
#include <stdexcept>

namespace corvalink {

int query_int(const Request& req, const std::string& name, int fallback) {
  auto it = req.query_map.find(name);
  if (it == req.query_map.end()) return fallback;
  const std::string& text = it->second;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
    throw std::runtime_error("Invalid integer for " + name + ": " + text);
  }
  return value;
}

Json sync_message(std::string_view type, const Request& req) {
  Json m = Json::object();
  m["t"] = type;
  m["cid"] = req.client_id;
  return m;
}

}  // namespace corvalink
