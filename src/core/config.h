// Process-wide configuration and run state: read once from the environment at start-up,
// read-only afterwards except for the atomics.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Defaults before the environment is read.
inline constexpr int kDefaultHttpPort = 8899;
inline constexpr int kDefaultLivePort = 9877;
inline constexpr int kDefaultUdpPort = 9878;
inline constexpr const char* kDefaultLiveHost = "127.0.0.1";

extern int g_http_port;
extern std::string g_live_host;
extern int g_live_port;
extern int g_udp_port;
extern std::string g_access_token;
extern bool g_token_enforce_local;  // true when the token came from the environment
extern bool g_bonjour_enabled;
extern std::string g_midi_source_name;  // empty when MIDI is switched off
extern bool g_udp_push_enabled;
extern std::filesystem::path g_web_root;

extern std::atomic<int> g_listen_fd;
extern std::atomic<bool> g_running;
extern std::atomic<int> g_active_clients;
extern std::atomic<double> g_last_touch_ts;  // steady-clock seconds of the last control request
extern std::atomic<int> g_mdns_pid;

// Looks up one environment variable; nullopt when unset (an empty value counts as set).
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
std::optional<std::string> process_env(const char* name);

// Applies the ports, Live host, token variables and switches (not the PIN) to the globals.
void load_config(const EnvLookup& env);

// Steady-clock time in seconds, the unit of every internal time stamp.
double steady_seconds();
// Wall-clock seconds since the Unix epoch, microsecond resolution; 0 if not finite.
double wall_seconds();
