// The telemetry thread against a scripted Live and a WebSocket client: no polling without
// clients, the link messages, fast polling after a tempo change, and the song-time correction.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/bridge.h"
#include "support/fake_peer.h"
#include "support/ws_client.h"

using namespace corvalink;


namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

// A Live that answers "get_session_info" with whatever the test has set, fails on demand, and
// notes when each poll came and which tempo it was given.
class ScriptedLive {
 public:
  struct Poll {
    Clock::time_point at;
    Json tempo;
  };

  void set_session(Json session) {
    std::lock_guard lock(mu_);
    session_ = std::move(session);
  }
  void set_failing(bool failing) {
    std::lock_guard lock(mu_);
    failing_ = failing;
  }
  void set_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mu_);
    delay_ = delay;
  }
  std::vector<Poll> polls() {
    std::lock_guard lock(mu_);
    return polls_;
  }
  int failures_sent() {
    std::lock_guard lock(mu_);
    return failures_sent_;
  }
  int port() const { return peer_.port(); }

 private:
  std::string answer(const std::string& request) {
    std::chrono::milliseconds delay;
    std::string reply;
    {
      std::lock_guard lock(mu_);
      if (Json::parse(request).at("type").as_string_or("") != "get_session_info") return R"({"result":{}})";
      polls_.push_back({Clock::now(), session_.at("tempo")});
      delay = delay_;
      if (failing_) {
        ++failures_sent_;  // counted before the answer leaves, so a test never sees the effect first
        reply = R"({"status":"error","message":"control script stopped"})";
      } else {
        reply = R"({"status":"success","result":)" + session_.dump() + "}";
      }
    }
    std::this_thread::sleep_for(delay);
    return reply;
  }

  std::mutex mu_;
  Json session_ = Json(JsonObject{{"tempo", 120}, {"is_playing", false}, {"current_song_time", 0.0}});
  bool failing_ = false;
  std::chrono::milliseconds delay_{0};
  std::vector<Poll> polls_;
  int failures_sent_ = 0;
  FakePeer peer_{[this](PeerConnection& conn, int) {
    while (auto request = conn.read_request()) conn.send(answer(*request));
  }};
};

BridgeOptions options_for(const ScriptedLive& live) {
  return BridgeOptions{.env = {{"ABLETON_PORT", std::to_string(live.port())}}};
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

bool is_session(const Json& m) { return m.is_object() && !m.at("tempo").is_null(); }
bool is_status(const Json& m) { return m.at("t").as_string_or("") == "live_status"; }

// The next session-info message that satisfies `wanted`.
std::optional<Json> next_session(WsTestClient& ws, const std::function<bool(const Json&)>& wanted = nullptr) {
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    auto m = ws.read_json(5s);
    if (m && is_session(*m) && (!wanted || wanted(*m))) return m;
  }
  return std::nullopt;
}

// Polls that arrived within `window` after `from` (exclusive of `from` itself).
int polls_within(const std::vector<ScriptedLive::Poll>& polls, Clock::time_point from, std::chrono::milliseconds window) {
  int n = 0;
  for (const auto& p : polls) n += (p.at > from && p.at <= from + window) ? 1 : 0;
  return n;
}

TEST(TelemetryPoll, LiveHearsNothingWithoutAClient) {
  ScriptedLive live;
  Bridge bridge(options_for(live));
  // Four slow periods with nobody connected.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(live.polls().size(), 0u) << "an idle bridge sends Live no commands";

  {
    WsTestClient ws(bridge.port(), "/ws");
    ASSERT_TRUE(ws.upgraded());
    ASSERT_TRUE(next_session(ws)) << "with a client the session info arrives";
  }
  // Once the hub has let the client go (a pass in flight may still poll), polling stops again.
  std::this_thread::sleep_for(1500ms);
  const std::size_t after_close = live.polls().size();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(live.polls().size(), after_close);
}

TEST(TelemetryPoll, LinkDownAfterTheSecondFailureAndBackBeforeTheSessionInfo) {
  ScriptedLive live;
  Bridge bridge(options_for(live));
  WsTestClient ws(bridge.port(), "/ws");
  ASSERT_TRUE(ws.upgraded());
  ASSERT_TRUE(next_session(ws));

  live.set_failing(true);
  std::optional<Json> down;
  while (!down) {
    auto m = ws.read_json(20s);
    ASSERT_TRUE(m) << "no link-down message";
    ASSERT_FALSE(is_session(*m)) << "a session message after Live started failing: " << m->dump();
    if (is_status(*m)) down = m;
  }
  EXPECT_EQ(*down, Json(JsonObject{{"t", "live_status"}, {"connected", false}}));
  EXPECT_GE(live.failures_sent(), 2) << "told after one failed poll";

  // Three more failures (back-off sleeps) without a second message.
  const int seen = live.failures_sent();
  const auto deadline = Clock::now() + 30s;
  while (live.failures_sent() < seen + 3) {
    ASSERT_LT(Clock::now(), deadline) << "Live is no longer polled";
    if (auto m = ws.read_json(200ms)) ADD_FAILURE() << "message while the link stays down: " << m->dump();
  }

  live.set_failing(false);
  auto first = ws.read_json(20s);
  auto second = ws.read_json(20s);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, Json(JsonObject{{"t", "live_status"}, {"connected", true}}));
  EXPECT_TRUE(is_session(*second)) << second->dump();
  auto third = next_session(ws);
  ASSERT_TRUE(third);
  EXPECT_FALSE(is_status(*third)) << "the link-up message comes once";
}

TEST(TelemetryPoll, TempoStepAboveATenthPollsFasterForAWhile) {
  struct Case {
    double new_tempo;
    bool faster;
    const char* why;
  };
  const Case cases[] = {
      {121.0, true, "120 to 121: fast polling"},
      {120.05, false, "120 to 120.05: jitter, no fast polling"},
  };
  constexpr auto kWindow = 1400ms;  // within the fast phase that a step starts
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptedLive live;
    Bridge bridge(options_for(live));
    WsTestClient ws(bridge.port(), "/ws");
    ASSERT_TRUE(ws.upgraded());
    ASSERT_TRUE(next_session(ws));

    // A window of steady polling, measured from a poll on.
    const auto slow_from = live.polls().back().at;
    ASSERT_TRUE(eventually([&] { return live.polls().back().at > slow_from + kWindow; }));
    const int slow = polls_within(live.polls(), slow_from, kWindow);

    live.set_session(Json(JsonObject{{"tempo", c.new_tempo}, {"is_playing", false}, {"current_song_time", 0.0}}));
    ASSERT_TRUE(next_session(ws, [&](const Json& m) { return m.at("tempo").as_number() == c.new_tempo; }));
    Clock::time_point fast_from{};
    for (const auto& p : live.polls()) {
      if (p.tempo.as_number() == c.new_tempo) {
        fast_from = p.at;
        break;
      }
    }
    ASSERT_TRUE(eventually([&] { return live.polls().back().at > fast_from + kWindow; }));
    const int fast = polls_within(live.polls(), fast_from, kWindow);

    if (c.faster) {
      EXPECT_GE(fast, slow + 2) << "slow window " << slow << " polls, after the step " << fast;
    } else {
      EXPECT_LE(fast, slow + 1) << "slow window " << slow << " polls, after the step " << fast;
    }
  }
}

TEST(TelemetryPoll, SongTimeMovesOnByHalfTheRoundTripWhilePlaying) {
  struct Case {
    JsonObject session;
    double at_least;
    double at_most;
    const char* why;
  };
  // Live takes 200 ms to answer: at 120 BPM half of that is at least 0.2 beats, and the round
  // trip counts for 1 s at most.
  const Case cases[] = {
      {{{"tempo", 120}, {"is_playing", true}, {"current_song_time", 10.0}}, 10.2, 11.0, "playing"},
      {{{"tempo", 120}, {"is_playing", 1}, {"current_song_time", 10}}, 10.2, 11.0, "playing given as 1"},
      {{{"tempo", 60}, {"is_playing", true}, {"current_song_time", 10.0}}, 10.1, 10.5, "half the tempo, half the step"},
      {{{"tempo", 120}, {"is_playing", false}, {"current_song_time", 10.0}}, 10.0, 10.0, "stopped: as reported"},
      {{{"tempo", 120}, {"is_playing", 0}, {"current_song_time", 10.0}}, 10.0, 10.0, "stopped given as 0"},
  };
  ScriptedLive live;
  live.set_delay(200ms);
  Bridge bridge(options_for(live));
  WsTestClient ws(bridge.port(), "/ws");
  ASSERT_TRUE(ws.upgraded());
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    JsonObject session = c.session;
    session["row"] = ++row;
    session["clips"] = JsonArray{JsonObject{{"name", "Intro"}, {"color", 5}}, nullptr};
    live.set_session(Json(session));
    auto got = next_session(ws, [&](const Json& m) { return m.at("row") == Json(row); });
    ASSERT_TRUE(got);
    const double time = got->at("current_song_time").as_number();
    EXPECT_GE(time, c.at_least);
    EXPECT_LE(time, c.at_most);
    // Everything else passes through untouched, and the bridge adds no type.
    JsonObject rest = got->get_object();
    JsonObject expected = session;
    rest.erase("current_song_time");
    expected.erase("current_song_time");
    EXPECT_EQ(Json(rest), Json(expected));
  }
}

}  // namespace
