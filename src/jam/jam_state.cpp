// Definitions of the jam globals and their reset.
#include "jam/jam_state.h"

#include <climits>
#include <cstdint>

#include "jam/jam.h"

std::mutex g_jam_mu;
bool g_jam_enabled = false;
bool g_jam_frozen = false;
std::string g_jam_admin_id;
std::string g_jam_wifi_ssid = kJamDefaultWifiSsid;
std::string g_jam_wifi_pass;
std::map<std::string, Json> g_jam_assignments;

std::string jam_cut(const std::string& s, std::size_t max) {
  return s.size() <= max ? s : s.substr(0, max);
}

int jam_to_int(const Json& v) {
  const std::int64_t n = v.as_int(-1);
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

void jam_reset_for_tests() {
  std::lock_guard lock(g_jam_mu);
  g_jam_enabled = false;
  g_jam_frozen = false;
  g_jam_admin_id.clear();
  g_jam_wifi_ssid = kJamDefaultWifiSsid;
  g_jam_wifi_pass.clear();
  g_jam_assignments.clear();
}
