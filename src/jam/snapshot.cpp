// The jam state as /api/jam answers and broadcasts it.
#include "jam/jam.h"
#include "jam/jam_state.h"

namespace corvalink {

Json jam_snapshot(const JamTable& jam, std::size_t ws_clients) {
  Json wifi = Json::object();
  wifi["ssid"] = jam.jam_wifi_ssid;
  wifi["password"] = jam.jam_wifi_pass;

  JsonObject assignments;
  for (const auto& [id, member] : jam.jam_assignments) assignments.emplace(id, member);

  Json s = Json::object();
  s["enabled"] = jam.jam_enabled;
  s["frozen"] = jam.jam_frozen;
  s["admin_id"] = jam.jam_admin_id;
  s["wifi"] = std::move(wifi);
  s["assignments"] = Json(std::move(assignments));
  s["ws_clients"] = static_cast<std::int64_t>(ws_clients);
  return s;
}

}  // namespace corvalink
