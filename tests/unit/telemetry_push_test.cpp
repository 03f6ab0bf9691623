// What the push listener makes of a datagram, and which port it listens on.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "config/config.h"
#include "live/udp_push.h"

using namespace corvalink;

namespace {

TEST(TelemetryPushDatagram, OnlyObjectsAreRelayed) {
  struct Case {
    std::string datagram;
    bool relayed;
    const char* why;
  };
  const Case cases[] = {
      {R"({"tempo":120,"tracks":[{"n":"Bass"}]})", true, "an object"},
      {"{}", true, "an empty object is still an object"},
      {" {\"a\":1}\n", true, "surrounding whitespace is allowed by JSON"},
      {"[1,2,3]", false, "an array"},
      {"[{\"a\":1}]", false, "an array holding an object"},
      {"\"text\"", false, "a JSON string"},
      {"42", false, "a JSON number"},
      {"null", false, "JSON null"},
      {"not json", false, "text that is not JSON"},
      {"", false, "an empty datagram"},
      {R"({"a":1} {"b":2})", false, "two objects in one datagram"},
      {R"({"a":1)", false, "an object cut short"},
      {std::string("{\"a\":1}\0", 8), false, "a trailing NUL byte"},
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
      {R"({"tempo":120,"is_playing":true})", true},  // session info from an older companion
      {R"({"t":"session","tempo":120})", true},
      {R"({"t":"song","seq":4,"is_playing":false})", true},
      {R"({"t":"meters","seq":5,"first":0,"levels":[]})", false},
      {R"({"t":"slots","seq":6,"slots":[]})", false},
      {R"({"t":7})", false},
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
