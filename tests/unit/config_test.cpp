// The environment's part of the configuration, read from a table instead of the process.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "config/config.h"

using namespace corvalink;

namespace {

Config read(const std::map<std::string, std::string>& vars) {
  return read_env_config([&](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

TEST(ConfigFromEnvironment, PortsHostAndTokens) {
  struct Case {
    std::map<std::string, std::string> env;
    int http_port;
    std::string token;
    bool enforce_local;
    const char* why;
  };
  const Case cases[] = {
      {{}, 8899, "", false, "defaults"},
      {{{"TESSARUNE_PORT", "9001"}, {"ABLETON_WEB_PORT", "9002"}}, 9002, "", false, "the last port variable wins"},
      {{{"ABLETON_WEB_PORT", "9002"}, {"CORVALINK_PORT", "9000"}}, 9002, "", false, "order of the list, not of setting"},
      {{{"CORVALINK_PORT", "abc"}}, 0, "", false, "not a number: port 0, the system's choice"},
      {{{"CORVALINK_TOKEN", "s3cret"}}, 8899, "s3cret", true, "a token variable binds this machine too"},
      {{{"CORVALINK_TOKEN", "a"}, {"TESSARUNE_TOKEN", "b"}}, 8899, "b", true, "the later token variable wins"},
      {{{"CORVALINK_TOKEN", ""}}, 8899, "", true, "an empty token leaves the PIN step to run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Config config = read(c.env);
    EXPECT_EQ(config.http_port, c.http_port);
    EXPECT_EQ(config.access_token, c.token);
    EXPECT_EQ(config.token_enforce_local, c.enforce_local);
  }
  const Config live = read({{"ABLETON_HOST", ""}, {"ABLETON_PORT", "9100"}, {"ABLETON_UDP_PORT", "9101"}});
  EXPECT_EQ(live.live_host, "") << "taken verbatim, even empty";
  EXPECT_EQ(live.live_port, 9100);
  EXPECT_EQ(live.udp_port, 9101);
}

TEST(ConfigFromEnvironment, SwitchesTakeAnyValue) {
  const Config defaults = read({});
  EXPECT_TRUE(defaults.bonjour_enabled);
  EXPECT_EQ(defaults.midi_source_name, "Corvalink MIDI");
  EXPECT_EQ(defaults.midi_backend, "");
  EXPECT_TRUE(defaults.udp_push_enabled);

  const Config off = read({{"TESSARUNE_NO_BONJOUR", ""}, {"CORVALINK_NO_MIDI", "0"}, {"CORVALINK_NO_UDP_PUSH", "no"},
                           {"CORVALINK_MIDI_BACKEND", "jack"}});
  EXPECT_FALSE(off.bonjour_enabled) << "set, even empty, is on";
  EXPECT_EQ(off.midi_source_name, "") << "any value switches MIDI off, \"0\" included";
  EXPECT_FALSE(off.udp_push_enabled);
  EXPECT_EQ(off.midi_backend, "jack");
}

}  // namespace
