// The simulated transport: the song position advances at the tempo while playing
// (beats = seconds × tempo / 60), holds while stopped, and wraps inside an enabled loop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim/data/demo_set.h"
#include "sim/commands/simulator.h"
#include "support/sim_model.h"

using namespace corvalink;

namespace {

using testsupport::SimHarness;

Json O(JsonObject o) { return Json(std::move(o)); }

double position(SimHarness& h) { return h.ok("get_session_info").at("current_song_time").as_number(); }

TEST(SimPlayback, PositionFollowsTheClockAtTheTempo) {
  struct Step {
    const char* command;
    Json params;
    double seconds;  // clock advance after the command
    double beats;    // position expected then
    const char* why;
  };
  const Step steps[] = {
      {"set_tempo", O({{"tempo", 120.0}}), 1.0, 0.0, "stopped: no movement"},
      {"start_playback", O({}), 2.0, 4.0, "2 s at 120 BPM"},
      {"set_tempo", O({{"tempo", 60.0}}), 2.0, 6.0, "the new tempo applies from the change"},
      {"stop_playback", O({}), 3.0, 6.0, "stopped: the position holds"},
      {"start_playback", O({}), 1.0, 7.0, "playback continues from where it stopped"},
      {"set_song_time", O({{"time", 16.0}}), 1.0, 17.0, "seeking while playing"},
      {"set_loop", O({{"enabled", true}, {"start", 16.0}, {"length", 4.0}}), 0.0, 17.0, "loop around the position"},
      {"set_song_time", O({{"time", 16.0}}), 5.0, 17.0, "5 beats into a 4-beat loop wraps to beat 1 of it"},
  };
  SimHarness h;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    h.ok(s.command, s.params);
    *h.clock += s.seconds;
    EXPECT_NEAR(position(h), s.beats, 1e-9);
  }
}

// The same on the real clock: playback only has to be seen moving, with a generous deadline.
TEST(SimPlayback, PositionAdvancesInRealTime) {
  corvalink::sim::Simulator sim;
  sim.load(corvalink::sim::demo_set_description());
  auto pos = [&] { return sim.command("get_session_info").at("result").at("current_song_time").as_number(); };
  ASSERT_EQ(sim.command("start_playback").at("status"), Json("success"));
  const double start = pos();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pos() <= start && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(pos(), start);
  EXPECT_EQ(sim.command("get_session_info").at("result").at("is_playing"), Json(true));
}

}  // namespace
