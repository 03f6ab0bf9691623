// GET /api/state in bursts against the real bridge and simulator: requests that find the cache
// stale while a build is under way share that build, its snapshot or its error, which the
// simulator's command log and the answers themselves show.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/bridge.h"
#include "support/sim.h"

using namespace corvalink;

namespace {

using namespace testsupport;

// Concurrent requests per burst: as many screens as a busy room, well under the bridge's
// connection limit.
constexpr int kBurst = 16;
// How long the simulator holds the first build's session reply. Every other request of the
// burst is sent within it; generous, as the machine may be loaded or the bridge instrumented.
constexpr int kHoldMs = 3000;

struct Rig {
  SimProcess sim;
  Bridge bridge{BridgeOptions{bridge_env_for(sim)}};
};

// Holds the next "get_session_info" reply, sends one GET `target`, waits until the simulator
// has that command (the build is under way), runs `during_hold`, then sends the rest of the
// burst. Answers in sending order; the first is the request that started the build.
std::vector<HttpResponse> burst(Rig& rig, const std::string& target, const std::function<void()>& during_hold = {}) {
  sim_clear_log(rig.sim);
  rig.sim.result("sim_fault", JsonObject{{"mode", "slow"}, {"delay_ms", kHoldMs}, {"type", "get_session_info"}});

  std::vector<HttpResponse> answers(kBurst);
  std::vector<std::thread> clients;
  auto send = [&](int i) { clients.emplace_back([&, i] { answers[i] = rig.bridge.get(target); }); };
  send(0);
  const bool held = sim_eventually([&] { return sim_count(sim_command_log(rig.sim), "get_session_info") == 1; });
  if (held && during_hold) during_hold();
  for (int i = 1; i < kBurst; ++i) send(i);
  for (std::thread& t : clients) t.join();
  EXPECT_TRUE(held) << "the first request never reached the simulator";
  return answers;
}

TEST(StateBurst, RequestsDuringABuildShareItsSnapshot) {
  for (const char* target : {"/api/state", "/api/state?full=1"}) {
    SCOPED_TRACE(target);
    Rig rig;
    const std::vector<HttpResponse> answers = burst(rig, target);
    ASSERT_EQ(answers[0].status, 200) << answers[0].body;
    for (const HttpResponse& a : answers) EXPECT_EQ(a.body, answers[0].body);

    const std::size_t tracks = Json::parse(answers[0].body).at("data").at("tracks").size();
    ASSERT_GT(tracks, 0u);
    const Json log = sim_command_log(rig.sim);
    EXPECT_EQ(sim_count(log, "get_session_info"), 1) << "one build for the whole burst";
    EXPECT_EQ(sim_count(log, "get_track_info"), static_cast<int>(tracks));
  }
}

// The set shrinks to one track while the session reply (five tracks) is held, so the build
// fails at the second track with the simulator's own message.
TEST(StateBurst, AFailedBuildAnswersEveryWaiterAndTheNextRequestTriesAgain) {
  Rig rig;
  const Json one_track = JsonObject{{"tracks", JsonArray{JsonObject{{"name", "Solo"}}}}};
  const std::vector<HttpResponse> answers =
      burst(rig, "/api/state", [&] { rig.sim.result("sim_load_set", JsonObject{{"set", one_track}}); });

  ASSERT_EQ(answers[0].status, 503) << answers[0].body;
  const Json error = Json::parse(answers[0].body);
  EXPECT_EQ(error.at("ok"), Json(false));
  EXPECT_FALSE(error.at("error").as_string_or("").empty()) << answers[0].body;
  for (const HttpResponse& a : answers) {
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.body, answers[0].body);
  }
  EXPECT_EQ(sim_count(sim_command_log(rig.sim), "get_session_info"), 1) << "the waiters did not build";

  const HttpResponse next = rig.bridge.get("/api/state");
  ASSERT_EQ(next.status, 200) << "a failure is not kept: " << next.body;
  EXPECT_EQ(Json::parse(next.body).at("data").at("tracks").size(), 1u);
}

}  // namespace
