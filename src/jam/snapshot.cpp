// The jam state as /api/jam answers and broadcasts it.
#include "jam/jam.h"
#include "jam/jam_state.h"
#include "ws/hub.h"

Json jam_snapshot_locked() {
  Json wifi = Json::object();
  wifi["ssid"] = g_jam_wifi_ssid;
  wifi["password"] = g_jam_wifi_pass;

  JsonObject assignments;
  for (const auto& [id, member] : g_jam_assignments) assignments.emplace(id, member);

  Json s = Json::object();
  s["enabled"] = g_jam_enabled;
  s["frozen"] = g_jam_frozen;
  s["admin_id"] = g_jam_admin_id;
  s["wifi"] = std::move(wifi);
  s["assignments"] = Json(std::move(assignments));
  // The one nesting in the system: the hub's mutex, briefly, under g_jam_mu.
  s["ws_clients"] = static_cast<std::int64_t>(g_ws.count());
  return s;
}
