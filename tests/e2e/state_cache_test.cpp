// GET /api/state against the real bridge and simulator: which requests rebuild, counted by the
// commands the simulator received, and which query asks for parameters. How long a snapshot is
// reused is the snapshot cache's unit test, on a clock the test moves.
#include <gtest/gtest.h>

#include "support/bridge.h"
#include "support/sim.h"

using namespace corvalink;

namespace {

using namespace testsupport;

class StateCache : public ::testing::Test {
 protected:
  Json state(const std::string& query = "") {
    const HttpResponse r = bridge_.get("/api/state" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    const Json body = Json::parse(r.body);
    EXPECT_EQ(body.at("ok"), Json(true));
    return body.at("data");
  }
  Json log() { return sim_command_log(sim_); }

  SimProcess sim_;
  Bridge bridge_{BridgeOptions{bridge_env_for(sim_)}};
};

bool any_device_loaded(const Json& snap) {
  for (const Json& t : snap.at("tracks").get_array()) {
    for (const Json& d : t.at("devices").get_array()) {
      if (d.at("loaded").get_bool()) return true;
    }
  }
  return false;
}

TEST_F(StateCache, AFullRequestAfterALightOneRebuilds) {
  sim_clear_log(sim_);
  const Json light = state();
  const Json full = state("?full=1");
  const Json l = log();
  EXPECT_EQ(sim_count(l, "get_session_info"), 2) << "a light snapshot cannot serve a full request";
  EXPECT_GT(sim_count(l, "get_device_parameters"), 0);
  EXPECT_FALSE(any_device_loaded(light));
  EXPECT_TRUE(any_device_loaded(full));
}

// Only "full=1" exactly asks for parameters. Light rows come first: a light row taken for full
// would build a full snapshot and show loaded devices.
TEST_F(StateCache, OnlyFullEqualsOneIsFull) {
  struct Case {
    const char* why;
    const char* query;
    bool full;
  };
  const Case cases[] = {
      {"no query", "", false},
      {"a word is not 1", "?full=true", false},
      {"a padded number is not 1", "?full=01", false},
      {"a name without a value", "?full", false},
      {"names are case-sensitive", "?FULL=1", false},
      {"the one spelling", "?full=1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(any_device_loaded(state(c.query)), c.full);
  }
}

TEST_F(StateCache, HeadAnswersTheHeadersOnly) {
  const HttpResponse r = http_request(bridge_.port(), "HEAD", "/api/state");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type").rfind("application/json", 0), 0u) << r.raw;
  EXPECT_TRUE(r.body.empty());
}

}  // namespace
