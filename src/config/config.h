// Config: the bridge's configuration, read once at start-up from the environment (and the PIN
// and Live secret files and the program's path) and never written afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "config/env.h"

namespace corvalink {

// Defaults before the environment is read.
inline constexpr int kDefaultHttpPort = 8899;
inline constexpr int kDefaultLivePort = 9877;
inline constexpr int kDefaultUdpPort = 9878;
inline constexpr const char* kDefaultLiveHost = "127.0.0.1";
inline constexpr int kDefaultUdpPushPort = 9879;
inline constexpr const char* kDefaultMidiSourceName = "Corvalink MIDI";

struct Config {
  int http_port = kDefaultHttpPort;  // 0: the system chooses; the bound port is the App's
  std::string live_host = kDefaultLiveHost;
  int live_port = kDefaultLivePort;
  int udp_port = kDefaultUdpPort;
  std::string access_token;          // empty: access control off
  bool token_enforce_local = false;  // true when the token came from the environment
  bool bonjour_enabled = true;
  std::string midi_source_name = kDefaultMidiSourceName;  // empty when MIDI is switched off
  std::string midi_backend;          // "coremidi", "alsa" or "jack" forces one; empty: the first usable
  std::string midi_port;             // Windows: the output port to send to (its name or part of it)
  bool udp_push_enabled = true;
  int udp_push_port = kDefaultUdpPushPort;
  std::filesystem::path web_root;
  std::string live_secret;           // what the bridge shows Live's control script (live_hello.h):
                                     // 64 lowercase hex characters, never empty
  std::string live_secret_path;      // where the script reads it; empty when there is no home
  // What start-up could not do as it should (a PIN or secret that could not be stored), one
  // line each, for standard error.
  std::vector<std::string> start_notices;
};

// The environment's part: ports, Live host, token variables and switches; no file is read.
Config read_env_config(const EnvLookup& env);

// The whole configuration: the environment, then the PIN (read or created in the bridge's folder
// unless a token variable or CORVALINK_NO_PIN says otherwise), the Live secret (always), then
// the web root found from `argv0`.
Config load_config(const EnvLookup& env, const char* argv0);

}  // namespace corvalink
