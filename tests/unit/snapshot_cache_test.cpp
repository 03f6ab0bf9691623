// The snapshot cache and invalidate_cache against the simulator, through an in-process
// LiveClient: what invalidation forces, and that a build overtaken by it does not refill the
// cache. Builds are counted by the "get_session_info" commands the simulator received.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "live/live_client.h"
#include "live/snapshot.h"
#include "support/sim.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// Below the cache lifetime with room to spare: only then must a repeat be served from cache.
constexpr auto kSurelyFresh = 1200ms;

class SnapshotCache : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::move(g_live);
    g_live = std::make_unique<LiveClient>("127.0.0.1", sim_.tcp_port(), sim_.udp_port());
    invalidate_cache();
    sim_clear_log(sim_);
  }
  void TearDown() override {
    invalidate_cache();
    g_live = std::move(saved_);
  }
  int builds() { return sim_count(sim_command_log(sim_), "get_session_info"); }

  SimProcess sim_;

 private:
  std::unique_ptr<LiveClient> saved_;
};

TEST_F(SnapshotCache, InvalidationMakesTheNextRequestSeeTheChange) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(fetch_full_state(false).at("tracks").size(), 5u) << "the demo set";
  sim_.result("sim_load_set", Json(JsonObject{{"set", JsonObject{{"tracks", JsonArray{JsonObject{{"name", "Solo"}}}}}}}));
  if (std::chrono::steady_clock::now() - start < kSurelyFresh) {
    EXPECT_EQ(fetch_full_state(false).at("tracks").size(), 5u) << "still the cached snapshot";
  }
  invalidate_cache();
  const Json snap = fetch_full_state(false);
  ASSERT_EQ(snap.at("tracks").size(), 1u);
  EXPECT_EQ(snap.at("tracks").get_array()[0].at("name"), Json("Solo"));
}

TEST_F(SnapshotCache, InvalidationAlsoDropsACachedFullSnapshot) {
  fetch_full_state(true);
  invalidate_cache();
  fetch_full_state(false);
  EXPECT_EQ(builds(), 2);
}

TEST_F(SnapshotCache, ABuildOvertakenByInvalidationIsNotStored) {
  bool invalidated = false;
  const LiveCommand cmd = [&](const std::string& type, const Json& params) {
    // A structural change lands while the build is half way: it read the session before it.
    if (type == "get_track_info" && !invalidated) {
      invalidated = true;
      invalidate_cache();
    }
    return g_live->cmd(type, params);
  };
  EXPECT_EQ(fetch_state_with(false, cmd).at("tracks").size(), 5u) << "the caller still gets its answer";
  ASSERT_TRUE(invalidated);
  fetch_full_state(false);
  EXPECT_EQ(builds(), 2) << "the overtaken result must not be served as fresh";
}

TEST_F(SnapshotCache, AFailedBuildIsNotStoredAndCarriesTheScriptsMessage) {
  sim_.result("sim_fault", Json(JsonObject{{"mode", "error"}, {"message", "Live est occupé"}, {"count", 1}}));
  try {
    fetch_full_state(false);
    ADD_FAILURE() << "the build should have failed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Live est occupé");
  }
  EXPECT_EQ(fetch_full_state(false).at("tracks").size(), 5u) << "the next request tries again";
  EXPECT_EQ(builds(), 2);
}

}  // namespace
