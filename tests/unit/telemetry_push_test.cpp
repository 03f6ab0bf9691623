// What the push listener makes of a datagram, and which port it listens on.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/config.h"
#include "live/udp_push.h"

using namespace corvalink;

namespace {

TEST(TelemetryPushDatagram, OnlyTheScriptsMessagesAreRelayed) {
  struct Case {
    std::string datagram;
    bool relayed;
    const char* why;
  };
  const Case cases[] = {
      {R"({"t":"mixer","tracks":[{"n":"Bass"}]})", true, "a message of the script's"},
      {R"({"t":"song"})", true, "its type alone is enough"},
      {" {\"t\":\"meters\"}\n", true, "surrounding whitespace is allowed by JSON"},
      {R"({"t":"Song"})", false, "types are matched exactly"},
      {R"({"t":"jam","you":{"role":"admin"}})", false, "the bridge's own jam message"},
      {R"({"t":"err","message":"x"})", false, "the bridge's own error message"},
      {R"({"t":"live_status","connected":true})", false, "the bridge's own link state"},
      {R"({"tempo":120,"tracks":[]})", false, "an object without a type"},
      {"{}", false, "an empty object"},
      {R"({"t":null})", false, "a null type"},
      {"[1,2,3]", false, "an array"},
      {"[{\"t\":\"song\"}]", false, "an array holding a message"},
      {"\"text\"", false, "a JSON string"},
      {"42", false, "a JSON number"},
      {"null", false, "JSON null"},
      {"not json", false, "text that is not JSON"},
      {"", false, "an empty datagram"},
      {R"({"t":"song"} {"t":"song"})", false, "two messages in one datagram"},
      {R"({"t":"song")", false, "a message cut short"},
      {std::string("{\"t\":\"song\"}\0", 13), false, "a trailing NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto object = pushed_object(c.datagram);
    EXPECT_EQ(object.has_value(), c.relayed);
    if (object) {
      EXPECT_EQ(*object, Json::parse(c.datagram)) << "relayed as parsed, nothing added";
    }
  }
}

TEST(TelemetryPushDatagram, OnlyTheTransportLetsThePollerRest) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"t":"song","seq":4,"is_playing":false})", true},
      {R"({"t":"meters","seq":5,"first":0,"levels":[]})", false},
      {R"({"t":"slots","seq":6,"slots":[]})", false},
      {R"({"t":"selection","seq":7,"selected_track":0})", false},
  };
  for (const auto& [datagram, rests] : cases) EXPECT_EQ(pushed_transport(Json::parse(datagram)), rests) << datagram;
}

TEST(TelemetryPushPort, FixedUnlessMovedByTheVariable) {
  struct Case {
    std::map<std::string, std::string> env;
    int port;
    const char* why;
  };
  const Case cases[] = {
      {{}, 9879, "the default"},
      {{{"CORVALINK_PUSH_PORT", "40123"}}, 40123, "moved for a test"},
      {{{"CORVALINK_PUSH_PORT", ""}}, 0, "set but empty reads as 0, like every port variable"},
      {{{"ABLETON_UDP_PORT", "40124"}}, 9879, "the smooth device's port is a different thing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(read_env_config(env).udp_push_port, c.port);
  }
}

}  // namespace
