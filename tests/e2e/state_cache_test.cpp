// GET /api/state against the real bridge and simulator: which requests the 1.5 s cache serves
// and which rebuild, counted by the commands the simulator received.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/bridge.h"
#include "support/sim.h"

using namespace corvalink;


namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

// The cache lifetime. A repeat is only required to hit the cache when the whole exchange, first
// request to last answer, took less than this: otherwise the machine was too slow to tell.
constexpr auto kLifetime = std::chrono::milliseconds(1500);
constexpr auto kPastLifetime = std::chrono::milliseconds(2000);
constexpr int kDemoTracks = 5;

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

TEST_F(StateCache, LightRequestsASecondApartShareOneBuildAndALaterOneRebuilds) {
  sim_clear_log(sim_);
  const auto start = Clock::now();
  state();
  const auto first_answered = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  state();
  const auto second_answered = Clock::now();
  const Json after_two = log();
  if (second_answered - start >= kLifetime) GTEST_SKIP() << "the two requests took longer than the cache lifetime";
  EXPECT_EQ(sim_count(after_two, "get_session_info"), 1);
  EXPECT_EQ(sim_count(after_two, "get_track_info"), kDemoTracks);

  // The stored time is no later than the first answer.
  std::this_thread::sleep_until(first_answered + kPastLifetime);
  state();
  EXPECT_EQ(sim_count(log(), "get_session_info"), 2);
  EXPECT_EQ(sim_count(log(), "get_track_info"), 2 * kDemoTracks);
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

TEST_F(StateCache, ALightRequestAfterAFullOneGetsTheFullSnapshot) {
  sim_clear_log(sim_);
  const auto start = Clock::now();
  const Json full = state("?full=1");
  const Json light = state();
  if (Clock::now() - start >= kLifetime) GTEST_SKIP() << "the two requests took longer than the cache lifetime";
  EXPECT_EQ(sim_count(log(), "get_session_info"), 1);
  EXPECT_TRUE(any_device_loaded(light));
  EXPECT_EQ(light, full);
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
