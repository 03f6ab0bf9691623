// The telemetry loop's decisions without a thread or a Live peer: sleeps, skipped passes, the
// song-time correction, fast polling after a tempo step, and the link messages.
#include <gtest/gtest.h>

#include "live/telemetry.h"

using namespace corvalink;

namespace {

using namespace std::chrono_literals;

Json session(JsonObject members) { return Json(std::move(members)); }

// Drives a state through `n` failed polls; returns how many link-down messages came out.
int fail(TelemetryState& state, int n) {
  int messages = 0;
  for (int i = 0; i < n; ++i) messages += state.on_failure().has_value() ? 1 : 0;
  return messages;
}

TEST(TelemetryState, SleepFollowsFailuresAndFastWindow) {
  struct Case {
    int failures;
    bool tempo_step;  // a step of 1 BPM observed at t = 100
    double now;
    std::chrono::milliseconds sleep;
    const char* why;
  };
  const Case cases[] = {
      {0, false, 100.0, 450ms, "steady link, steady tempo"},
      {0, true, 100.5, 180ms, "inside the window after a tempo step"},
      {0, true, 101.5, 450ms, "the window has ended exactly: not later than now"},
      {1, false, 100.0, 700ms, "first failure backs off"},
      {3, false, 100.0, 700ms, "third failure still uses the retry sleep"},
      {4, false, 100.0, 1000ms, "fourth failure backs off further"},
      {12, false, 100.0, 1000ms, "the count saturates; the sleep stays"},
      {2, true, 100.5, 700ms, "failures win over a fast window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TelemetryState state;
    if (c.tempo_step) {
      state.on_result(session({{"tempo", 120}}), 0.0, 99.0);
      state.on_result(session({{"tempo", 121}}), 0.0, 100.0);
    }
    fail(state, c.failures);
    EXPECT_EQ(state.sleep_before(c.now), c.sleep);
  }
}

TEST(TelemetryState, PassesAreSkippedForAbsentClientsPushesAndTouches) {
  struct Case {
    bool has_client;
    double last_push;
    double last_touch;
    bool fast_window;  // a tempo step at t = 99.9 keeps fast polling on until 101.4
    TelemetryPass pass;
    const char* why;
  };
  // Each pass starts at 100.0 and is decided at 100.5, after its sleep.
  const Case cases[] = {
      {true, 0.0, 0.0, false, TelemetryPass::kPoll, "nothing recent: poll"},
      {false, 0.0, 0.0, false, TelemetryPass::kSkipAndReset, "no client: Live gets no command"},
      {true, 99.4, 0.0, false, TelemetryPass::kPushed, "a push 1.1 s ago: pushed state is flowing"},
      {true, 99.2, 0.0, false, TelemetryPass::kPoll, "a push 1.3 s ago: pushes have stopped"},
      {true, 0.0, 100.3, false, TelemetryPass::kSkipKeep, "touched 0.2 s ago: leave the link to the user"},
      {true, 0.0, 100.1, false, TelemetryPass::kPoll, "touched 0.4 s ago: the touch is over"},
      {true, 0.0, 100.3, true, TelemetryPass::kPoll, "fast polling after a tempo change ignores touches"},
      {true, 100.4, 100.3, true, TelemetryPass::kPushed, "pushes win even in a fast window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TelemetryState state;
    if (c.fast_window) {
      state.on_result(session({{"tempo", 120}}), 0.0, 99.8);
      state.on_result(session({{"tempo", 125}}), 0.0, 99.9);
    }
    EXPECT_EQ(state.decide(100.0, 100.5, c.has_client, c.last_push, c.last_touch), c.pass);
  }
}

// A Live that pushes runs: clients that heard the link go down hear it come back, once.
TEST(TelemetryState, PushesBringTheLinkBackUp) {
  TelemetryState state;
  EXPECT_FALSE(state.on_alive()) << "up already: nothing to tell";
  fail(state, kLinkDownAfter);
  ASSERT_FALSE(state.link_up());
  const std::optional<Json> up = state.on_alive();
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, live_status_message(true));
  EXPECT_TRUE(state.link_up());
  EXPECT_EQ(state.failures(), 0);
  EXPECT_FALSE(state.on_alive());
}

TEST(TelemetryState, FastPollingStartsOnlyAfterATempoStepAboveATenth) {
  struct Case {
    Json first;
    Json second;
    bool fast;
    const char* why;
  };
  const Case cases[] = {
      {120, 121, true, "a step of 1 BPM"},
      {120, 119, true, "a step down counts as well"},
      {120, 120.05, false, "a twentieth of a BPM is jitter"},
      {120, 120.1, false, "exactly a tenth is not more than a tenth"},
      {120, 120.25, true, "a quarter BPM is a change"},
      {Json(), 121, false, "no earlier tempo: the first reading is no step"},
      {0, 121, false, "an earlier tempo of 0 is no reading"},
      {120.0, 121, true, "integer and floating-point tempos compare"},
      {"120", 121, false, "a tempo given as text is not remembered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TelemetryState state;
    if (!c.first.is_null()) state.on_result(session({{"tempo", c.first}}), 0.0, 50.0);
    state.on_result(session({{"tempo", c.second}}), 0.0, 100.0);
    EXPECT_EQ(state.fast_until(), c.fast ? 101.5 : 0.0);
  }
}

TEST(TelemetryState, SongTimeMovesOnByHalfTheRoundTripWhilePlaying) {
  struct Case {
    JsonObject result;
    double round_trip;
    Json song_time;
    const char* why;
  };
  const Case cases[] = {
      {{{"tempo", 120}, {"is_playing", true}, {"current_song_time", 10.0}}, 0.04, 10.04,
       "40 ms at 120 BPM: 20 ms is 0.04 beats"},
      {{{"tempo", 120}, {"is_playing", false}, {"current_song_time", 10.0}}, 0.04, 10.0, "stopped: unchanged"},
      {{{"tempo", 120}, {"is_playing", 1}, {"current_song_time", 10}}, 0.5, 10.5,
       "a non-zero integer means playing; an integer time becomes a number"},
      {{{"tempo", 120}, {"is_playing", 0}, {"current_song_time", 10}}, 0.5, 10, "0 means stopped: stays integer"},
      {{{"tempo", 120}, {"is_playing", 1.0}, {"current_song_time", 10.0}}, 0.5, 10.0,
       "a floating-point 1 is not a playing flag"},
      {{{"tempo", 60}, {"is_playing", true}, {"current_song_time", 4.0}}, 1.0, 4.5, "the capped round trip at 60 BPM"},
      {{{"tempo", 120}, {"is_playing", true}, {"current_song_time", 10.0}}, -0.2, 10.0,
       "a negative round trip never moves time back"},
      {{{"tempo", 120}, {"is_playing", true}, {"current_song_time", "10"}}, 0.5, "10", "text is not a song time"},
      {{{"tempo", "fast"}, {"is_playing", true}, {"current_song_time", 10.0}}, 0.5, 10.0,
       "without a numeric tempo there is no correction"},
      {{{"tempo", 1.7e308}, {"is_playing", true}, {"current_song_time", 1.79e308}}, 1.0, 0.0,
       "a sum past the largest double becomes 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TelemetryState state;
    auto out = state.on_result(Json(c.result), c.round_trip, 100.0);
    ASSERT_EQ(out.size(), 1u);
    const Json& time = out[0].at("current_song_time");
    EXPECT_EQ(time.index(), c.song_time.index());
    if (c.song_time.is_number()) {
      EXPECT_NEAR(time.as_number(), c.song_time.as_number(), 1e-9);
    } else {
      EXPECT_EQ(time, c.song_time);
    }
  }
}

// Every member Live gave goes out as it was, with the type the clients dispatch on.
TEST(TelemetryState, ResultPassesThroughTyped) {
  TelemetryState state;
  Json result = session({{"tempo", 98}, {"tracks", JsonArray{"a", JsonObject{{"x", nullptr}}}}, {"k", "v"}});
  auto out = state.on_result(result, 0.1, 100.0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].at("t"), Json("session"));
  out[0].get_object().erase("t");
  EXPECT_EQ(out[0], result);
}

TEST(TelemetryState, ResultsThatAreNotObjectsAreNotBroadcast) {
  struct Case {
    Json result;
    const char* why;
  };
  const Case cases[] = {{JsonArray{1, 2}, "an array"}, {Json("ok"), "a string"}, {Json(), "null"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TelemetryState state;
    EXPECT_TRUE(state.on_result(c.result, 0.0, 100.0).empty());
  }
}

TEST(TelemetryState, LinkDownAfterTheSecondFailureAndUpBeforeTheNextResult) {
  TelemetryState state;
  EXPECT_FALSE(state.on_failure().has_value()) << "one failure may be a hiccup";
  auto down = state.on_failure();
  ASSERT_TRUE(down.has_value());
  EXPECT_EQ(*down, Json(JsonObject{{"t", "live_status"}, {"connected", false}}));
  EXPECT_EQ(fail(state, 20), 0) << "later failures say nothing more";
  EXPECT_EQ(state.failures(), 10) << "the count saturates";

  auto out = state.on_result(session({{"tempo", 120}}), 0.0, 100.0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], Json(JsonObject{{"t", "live_status"}, {"connected", true}}));
  EXPECT_EQ(out[1].at("tempo"), Json(120));
  state.mark_up();
  EXPECT_EQ(state.failures(), 0);
  EXPECT_EQ(state.on_result(session({{"tempo", 120}}), 0.0, 100.0).size(), 1u) << "up again: no second message";
}

TEST(TelemetryState, LinkMessagesAcrossSkipsAndBroadcastFailures) {
  struct Case {
    // f: failed poll, s: skipped pass that resets, o: result broadcast, b: result whose broadcast
    // failed (which the loop counts as a failure)
    const char* steps;
    int down_messages;
    bool link_up;
    const char* why;
  };
  const Case cases[] = {
      {"fsf", 0, true, "a reset between two failures: never two in a row"},
      {"ff", 1, false, "two in a row"},
      {"ffsff", 1, false, "down stays down across a reset; no second message"},
      {"ffo", 1, true, "a result brings the link back"},
      {"ffb", 1, false, "a result whose broadcast failed does not mark the link up"},
      {"fb", 1, false, "a failed broadcast after a failed poll is the second failure"},
      {"fof", 0, true, "a success in between restarts the count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TelemetryState state;
    int down = 0;
    for (const char* p = c.steps; *p; ++p) {
      if (*p == 'f') down += state.on_failure().has_value() ? 1 : 0;
      if (*p == 's') state.reset_failures();
      if (*p == 'o' || *p == 'b') state.on_result(session({{"tempo", 120}}), 0.0, 100.0);
      if (*p == 'o') state.mark_up();
      if (*p == 'b') down += state.on_failure().has_value() ? 1 : 0;
    }
    EXPECT_EQ(down, c.down_messages);
    EXPECT_EQ(state.link_up(), c.link_up);
  }
}

}  // namespace
