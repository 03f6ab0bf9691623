// The snapshot cache against the simulator, through an in-process LiveClient and a clock the
// test moves: how long a snapshot is reused, what invalidation forces, and that a build
// overtaken by it does not refill the cache. Builds are counted by the "get_session_info"
// commands the simulator received.
#include <gtest/gtest.h>

#include <string>

#include "live/live_client.h"
#include "live/snapshot.h"
#include "support/live_secret.h"
#include "support/sim.h"

using namespace corvalink;

namespace {

using namespace testsupport;

class SnapshotCaching : public ::testing::Test {
 protected:
  void SetUp() override { sim_clear_log(sim_); }
  int builds() { return sim_count(sim_command_log(sim_), "get_session_info"); }

  SimProcess sim_;
  LiveClient live_{"127.0.0.1", sim_.tcp_port(), sim_.udp_port(), kTestLiveSecret};
  double now_ = 100.0;
  SnapshotCache cache_{[this](const std::vector<LiveRequest>& requests) { return live_.cmd_all(requests); },
                       BridgeFacts{}, [this] { return now_; }};
};

TEST_F(SnapshotCaching, ReusedJustBelowItsLifetimeAndRebuiltAtIt) {
  cache_.fetch_full_state(false);
  now_ += kSnapshotCacheSeconds - 0.01;
  cache_.fetch_full_state(false);
  EXPECT_EQ(builds(), 1) << "still fresh";
  // The age now counts from the first build. Had the reuse just before renewed the timestamp, the
  // snapshot would be 0.01 s old here and no second build would follow.
  now_ += 0.01;
  cache_.fetch_full_state(false);
  EXPECT_EQ(builds(), 2) << "as old as its lifetime: stale";
}

TEST_F(SnapshotCaching, AFullSnapshotServesLightRequestsButNotTheReverse) {
  cache_.fetch_full_state(false);
  const Json full = cache_.fetch_full_state(true);
  EXPECT_EQ(builds(), 2) << "a light snapshot lacks the parameters";
  // Equality with the full document shows that a light request gets the cached snapshot whole,
  // without the parameters stripped.
  EXPECT_EQ(cache_.fetch_full_state(false), full) << "the full snapshot, parameters included";
  cache_.fetch_full_state(true);
  EXPECT_EQ(builds(), 2);
}

TEST_F(SnapshotCaching, TheTextIsTheSameSnapshotWrittenAndFollowsInvalidation) {
  const std::string text = *cache_.fetch_text(false);
  EXPECT_EQ(text, cache_.fetch_full_state(false).dump());
  EXPECT_EQ(builds(), 1) << "document and text come from one build";
  // Loading another set tells the cache nothing; without the invalidation below, the old text
  // would still be served.
  sim_.result("sim_load_set", Json(JsonObject{{"set", JsonObject{{"tracks", JsonArray{JsonObject{{"name", "Solo"}}}}}}}));
  cache_.invalidate_cache();
  const std::string changed = *cache_.fetch_text(false);
  EXPECT_EQ(Json::parse(changed).at("tracks").size(), 1u);
  EXPECT_EQ(changed, cache_.fetch_full_state(false).dump());
}

TEST_F(SnapshotCaching, InvalidationMakesTheNextRequestSeeTheChange) {
  ASSERT_EQ(cache_.fetch_full_state(false).at("tracks").size(), 5u) << "the demo set";
  sim_.result("sim_load_set", Json(JsonObject{{"set", JsonObject{{"tracks", JsonArray{JsonObject{{"name", "Solo"}}}}}}}));
  EXPECT_EQ(cache_.fetch_full_state(false).at("tracks").size(), 5u) << "still the cached snapshot";
  cache_.invalidate_cache();
  const Json snap = cache_.fetch_full_state(false);
  ASSERT_EQ(snap.at("tracks").size(), 1u);
  EXPECT_EQ(snap.at("tracks").get_array()[0].at("name"), Json("Solo"));
}

TEST_F(SnapshotCaching, InvalidationAlsoDropsACachedFullSnapshot) {
  cache_.fetch_full_state(true);
  cache_.invalidate_cache();
  // A light request is the sharper probe: a surviving full snapshot would satisfy it and leave the
  // count at 1.
  cache_.fetch_full_state(false);
  EXPECT_EQ(builds(), 2);
}

TEST_F(SnapshotCaching, ABuildOvertakenByInvalidationIsNotStored) {
  bool invalidated = false;
  const LiveCommand cmd = [&](const std::string& type, const Json& params) {
    // A structural change lands while the build is half way: it read the session before it.
    if (type == "get_track_info" && !invalidated) {
      // The flag lets the invalidation strike once, after the session was read and before the
      // first track is answered.
      invalidated = true;
      cache_.invalidate_cache();
    }
    return live_.cmd(type, params);
  };
  EXPECT_EQ(cache_.fetch_with(false, one_at_a_time(cmd)).at("tracks").size(), 5u) << "the caller still gets its answer";
  ASSERT_TRUE(invalidated);
  // The clock has not moved, so a stored result would be reused here and the count would stay at
  // 1.
  cache_.fetch_full_state(false);
  EXPECT_EQ(builds(), 2) << "the overtaken result must not be served as fresh";
}

TEST_F(SnapshotCaching, AFailedBuildIsNotStoredAndCarriesTheScriptsMessage) {
  sim_.result("sim_fault", Json(JsonObject{{"mode", "error"}, {"message", "Live est occupé"}, {"count", 1}}));
  try {
    cache_.fetch_full_state(false);
    ADD_FAILURE() << "the build should have failed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Live est occupé");
  }
  EXPECT_EQ(cache_.fetch_full_state(false).at("tracks").size(), 5u) << "the next request tries again";
  // The failed build counts too, because its session command reached the simulator's log.
  EXPECT_EQ(builds(), 2);
}

}  // namespace
