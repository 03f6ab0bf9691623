// The environment variables and how each one sets the configuration.
#include "config/config.h"

#include <cstdlib>

#include "config/home_dir.h"
#include "config/live_secret.h"
#include "config/pin.h"
#include "config/web_root.h"

namespace corvalink {

std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

Config read_env_config(const EnvLookup& env) {
  Config c;
  // Each port variable that is set overwrites the previous one: the last present wins.
  for (const char* name : {"CORVALINK_PORT", "TESSARUNE_PORT", "ABLETON_WEB_PORT"}) {
    if (auto v = env(name)) c.http_port = std::atoi(v->c_str());
  }
  if (auto v = env("ABLETON_HOST")) c.live_host = *v;
  if (auto v = env("ABLETON_PORT")) c.live_port = std::atoi(v->c_str());
  if (auto v = env("ABLETON_UDP_PORT")) c.udp_port = std::atoi(v->c_str());

  for (const char* name : {"CORVALINK_TOKEN", "TESSARUNE_TOKEN"}) {
    if (auto v = env(name)) {
      c.access_token = *v;
      c.token_enforce_local = true;
    }
  }

  if (env("CORVALINK_NO_BONJOUR") || env("TESSARUNE_NO_BONJOUR")) c.bonjour_enabled = false;
  if (env("CORVALINK_NO_MIDI") || env("TESSARUNE_NO_MIDI")) c.midi_source_name.clear();
  if (auto v = env("CORVALINK_MIDI_BACKEND")) c.midi_backend = *v;
  if (auto v = env("CORVALINK_MIDI_PORT")) c.midi_port = *v;
  if (env("CORVALINK_NO_UDP_PUSH")) c.udp_push_enabled = false;
  // Moves the push listener off its port, so that tests can run side by side.
  if (auto v = env("CORVALINK_PUSH_PORT")) c.udp_push_port = std::atoi(v->c_str());
  return c;
}

namespace {

// " in <path>" when there was a place to look.
std::string where(const OwnerLine& line) { return line.path.empty() ? "" : " in " + line.path; }

}  // namespace

Config load_config(const EnvLookup& env, const char* argv0) {
  Config c = read_env_config(env);
  const std::optional<std::string> folder = corvalink_home_dir(env);
  if (c.access_token.empty() && !env("CORVALINK_NO_PIN")) {
    // Never empty: a PIN that cannot be stored still guards this run.
    const OwnerLine pin = load_or_create_pin(folder);
    c.access_token = pin.value;
    c.token_enforce_local = false;
    if (!pin.unstored.empty()) {
      c.start_notices.push_back("The PIN could not be stored" + where(pin) + ": " + pin.unstored +
                                "; this run uses a PIN kept in memory only, so phones will need the new PIN "
                                "after every restart");
    }
  }
  const OwnerLine secret = load_or_create_live_secret(folder);
  c.live_secret = secret.value;
  c.live_secret_path = secret.path;
  if (!secret.unstored.empty()) {
    c.start_notices.push_back("The Live secret could not be stored" + where(secret) + ": " + secret.unstored +
                              "; this run keeps one in memory only, so the control script in Live will refuse "
                              "this bridge: it cannot read the secret");
  }
  c.web_root = find_web_root(argv0);
  return c;
}

}  // namespace corvalink
