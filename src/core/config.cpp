// Configuration globals and the environment variables that set them.
#include "core/config.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

// Holds the process-wide settings with their defaults and overlays the environment on them.
// load_config gets its lookup as a parameter, so a table can stand in for process_env. It writes
// plain globals without a lock and therefore has to finish before other threads read them; only
// the atomics may change later.
int g_http_port = kDefaultHttpPort;
std::string g_live_host = kDefaultLiveHost;
int g_live_port = kDefaultLivePort;
int g_udp_port = kDefaultUdpPort;
std::string g_access_token;
bool g_token_enforce_local = false;
bool g_bonjour_enabled = true;
std::string g_midi_source_name = "Corvalink MIDI";
bool g_udp_push_enabled = true;
std::filesystem::path g_web_root;

std::atomic<int> g_listen_fd{-1};
std::atomic<bool> g_running{true};
std::atomic<int> g_active_clients{0};
std::atomic<double> g_last_touch_ts{0.0};
std::atomic<int> g_mdns_pid{-1};

std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

void load_config(const EnvLookup& env) {
  // Each port variable that is set overwrites the previous one: the last present wins.
  for (const char* name : {"CORVALINK_PORT", "TESSARUNE_PORT", "ABLETON_WEB_PORT"}) {
    // An empty value counts as set and atoi turns it into 0, a port for which open_listener takes
    // the system's choice.
    if (auto v = env(name)) g_http_port = std::atoi(v->c_str());
  }
  if (auto v = env("ABLETON_HOST")) g_live_host = *v;
  if (auto v = env("ABLETON_PORT")) g_live_port = std::atoi(v->c_str());
  if (auto v = env("ABLETON_UDP_PORT")) g_udp_port = std::atoi(v->c_str());

  for (const char* name : {"CORVALINK_TOKEN", "TESSARUNE_TOKEN"}) {
    if (auto v = env(name)) {
      // An empty variable lands here too; load_access_token then finds no token and, unless
      // CORVALINK_NO_PIN is set, loads a PIN and clears the flag again.
      g_access_token = *v;
      g_token_enforce_local = true;
    }
  }

  // Presence alone decides, so CORVALINK_NO_BONJOUR=0 also switches it off.
  if (env("CORVALINK_NO_BONJOUR") || env("TESSARUNE_NO_BONJOUR")) g_bonjour_enabled = false;
  if (env("CORVALINK_NO_MIDI") || env("TESSARUNE_NO_MIDI")) g_midi_source_name.clear();
  if (env("CORVALINK_NO_UDP_PUSH")) g_udp_push_enabled = false;
}

double steady_seconds() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<double>(ns.count()) / 1e9;
}

double wall_seconds() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  double s = static_cast<double>(us.count()) / 1e6;
  return std::isfinite(s) ? s : 0.0;
}
