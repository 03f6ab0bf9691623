// Which stale requests must not wait for a snapshot build already under way: one of the other
// kind, and one that follows an invalidation. The first build is held at a gate inside a Live
// stand-in; a request that wrongly joined it would wait for the gate, which opens only after.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "live/snapshot.h"

using namespace corvalink;
using namespace std::chrono_literals;

namespace {

// Long enough for any honest request to finish on a loaded machine.
constexpr auto kDeadline = 10s;

// Stops the command that reaches it until the test opens it.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mu_);
    reached_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  bool wait_reached() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kDeadline, [&] { return reached_; });
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool reached_ = false;
  bool open_ = false;
};

// A set of `tracks` tracks with one device each, whose parameters load.
LiveCommand live_with(int tracks, Gate* gate = nullptr) {
  return [tracks, gate](const std::string& type, const Json&) -> Json {
    if (type == "get_session_info") {
      if (gate) gate->pass();
      return JsonObject{{"track_count", tracks}};
    }
    if (type == "get_track_info") return JsonObject{{"devices", JsonArray{JsonObject{{"name", "EQ"}, {"index", 0}}}}};
    return JsonObject{{"parameters", JsonArray{JsonObject{{"name", "Gain"}, {"value", 0.5}}}}};
  };
}

bool has_parameters(const Json& snap) {
  return snap.at("tracks").get_array().front().at("devices").get_array().front().at("loaded").get_bool();
}

struct Case {
  const char* why;
  bool held_full;             // kind of the build held at the gate
  bool invalidate;            // invalidate_cache before the second request
  bool second_full;           // kind of the second request
};

TEST(SnapshotFlight, RequestsThatMustNotWaitForTheBuildUnderWay) {
  const Case cases[] = {
      {"a full request cannot use a light build", false, false, true},
      {"a light request does not wait for a full build", true, false, false},
      {"after invalidation a light build is not joined", false, true, false},
      {"after invalidation a full build is not joined", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SnapshotCache cache(one_at_a_time(live_with(1)), BridgeFacts{});
    Gate gate;
    auto held = std::async(std::launch::async, [&] { return cache.fetch_with(c.held_full, one_at_a_time(live_with(1, &gate))); });
    ASSERT_TRUE(gate.wait_reached());
    if (c.invalidate) cache.invalidate_cache();

    auto second = std::async(std::launch::async, [&] { return cache.fetch_with(c.second_full, one_at_a_time(live_with(2))); });
    const bool finished = second.wait_for(kDeadline) == std::future_status::ready;
    gate.open();
    ASSERT_TRUE(finished) << "the second request waited for the held build";
    const Json snap = second.get();
    EXPECT_EQ(snap.at("tracks").size(), 2u) << "its own build";
    EXPECT_EQ(has_parameters(snap), c.second_full);
    EXPECT_EQ(held.get().at("tracks").size(), 1u) << "the held build still answers its caller";
  }
}

TEST(SnapshotFlight, AFailedBuildIsNotKept) {
  int calls = 0;
  SnapshotCache cache(one_at_a_time([&](const std::string& type, const Json& params) -> Json {
                        if (type == "get_session_info" && ++calls == 1) throw std::runtime_error("Live is busy");
                        return live_with(1)(type, params);
                      }),
                      BridgeFacts{});
  EXPECT_THROW(cache.fetch_full_state(false), std::runtime_error);
  EXPECT_EQ(cache.fetch_full_state(false).at("tracks").size(), 1u);
}

}  // namespace
