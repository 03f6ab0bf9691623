// What the phones are told when Live is late, drops a connection or is gone, against the real
// bridge and simulator: a command Live did not answer in time is answered 504 and the set is read
// afresh once Live is back; a command that adds or removes something is never sent twice; and a
// phone that keeps posting hears that Live is gone.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "support/bridge.h"
#include "support/sim.h"
#include "support/ws_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

constexpr const char* kNoAnswerText =
    "Live n'a pas répondu à temps et peut encore exécuter la commande"
    " · Live did not answer in time and may still carry out the command";

const std::map<std::string, std::string> kPhone = {{"x-corvalink-client", "phone"}};

std::int64_t sim_tracks(SimProcess& sim) { return sim.result("get_session_info").at("track_count").as_int(-1); }

// The bridge waits 12 s for an answer before it gives up on Live; the simulator is stopped past
// that, then let go. The command was written to its socket, so it runs when the simulator wakes.
TEST(LiveAnswers, AFrozenLiveGets504ThenTheSetIsReadAfreshAndThePhonesAreTold) {
  SimProcess sim;
  Bridge bridge{BridgeOptions{bridge_env_for(sim)}};
  const std::int64_t before = sim_tracks(sim);
  WsTestClient phone(bridge.port(), "/ws?cid=phone");
  ASSERT_TRUE(phone.joined());
  // A phone is connected, so telemetry polls: the bridge's connection to Live is open and proven.
  ASSERT_TRUE(phone.read_type("session", 20s)) << "telemetry never polled";
  sim_clear_log(sim);

  sim.process().signal(SIGSTOP);
  const std::string body_text = R"({"action":"create_midi"})";
  const HttpResponse answer =
      http_raw(bridge.port(),
               "POST /api/track HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Corvalink-Client: phone\r\n"
               "Content-Type: application/json\r\nContent-Length: " + std::to_string(body_text.size()) +
                   "\r\n\r\n" + body_text,
               40s);
  sim.process().signal(SIGCONT);

  EXPECT_EQ(answer.status, 504) << answer.body;
  EXPECT_EQ(answer.reason, "Gateway Timeout");
  const Json body = Json::parse(answer.body);
  EXPECT_EQ(body.at("ok"), Json(false));
  EXPECT_EQ(body.at("code"), Json("live_no_answer"));
  EXPECT_EQ(body.at("error"), Json(kNoAnswerText));

  // The phone is told to read the set again, and the set it reads is Live's own.
  std::optional<Json> told = phone.read_type("structure", 40s);
  ASSERT_TRUE(told) << "no phone was told that the set may have changed";
  const HttpResponse state = bridge.get("/api/state", kPhone);
  ASSERT_EQ(state.status, 200) << state.body;
  const Json data = Json::parse(state.body).at("data");
  EXPECT_EQ(data.at("session").at("track_count"), Json(before + 1)) << "the command ran once Live woke";
  EXPECT_EQ(data.at("tracks").size(), static_cast<std::size_t>(before + 1));
  EXPECT_EQ(sim_tracks(sim), before + 1);
  EXPECT_EQ(sim_count(sim_command_log(sim), "create_midi_track"), 1) << "the bridge sent it once";
}

// The simulator reads the command and closes the connection without running it or answering, as
// a script that breaks down might after running it: the bridge cannot tell which, so a command
// that adds or removes something is not sent again, while a fader move is.
TEST(LiveAnswers, ACommandThatAddsOrRemovesIsNeverSentTwice) {
  struct Case {
    const char* why;
    const char* path;
    const char* body;
    const char* command;
    bool sent_again;
  };
  const Case cases[] = {
      {"a new MIDI track", "/api/track", R"({"action":"create_midi"})", "create_midi_track", false},
      {"a track deleted", "/api/track", R"({"action":"delete","track_index":0})", "delete_track", false},
      {"a new scene", "/api/scene", R"({"action":"create","scene_index":-1})", "scene_action", false},
      {"a fader move may go twice: the second leaves it where the first did", "/api/track",
       R"({"action":"volume","track_index":1,"value":0.5})", "set_track_volume", true},
  };
  SimProcess sim;
  Bridge bridge{BridgeOptions{bridge_env_for(sim)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A read that always goes to Live (the set's snapshot may come from the cache): the bridge
    // keeps the connection, so the command goes on a kept one, the kind the bridge tries once
    // more when it breaks.
    ASSERT_EQ(bridge.get("/api/arrangement").status, 200);
    const std::int64_t before = sim_tracks(sim);
    sim_clear_log(sim);
    sim.result("sim_fault", Json(JsonObject{{"mode", "drop"}, {"type", c.command}, {"count", 1}}));

    const HttpResponse answer = bridge.post(c.path, c.body, kPhone);
    const Json log = sim_command_log(sim);
    const int sent = sim_count(log, c.command);
    if (c.sent_again) {
      EXPECT_EQ(answer.status, 200) << answer.body;
      EXPECT_EQ(sent, 2);
      continue;
    }
    EXPECT_EQ(answer.status, 500) << answer.body;
    EXPECT_EQ(Json::parse(answer.body).at("error"), Json("Corvalink Live script closed connection"));
    EXPECT_EQ(sent, 1) << "sent again after the connection broke";
    EXPECT_EQ(sim_tracks(sim), before) << "the dropped command did not run, and nothing ran in its place";
  }
}

// Telemetry leaves Live to a phone that is acting; that phone's own failures must then tell.
TEST(LiveAnswers, APhonePostingEvery100msHearsThatLiveIsGone) {
  SimProcess sim;
  Bridge bridge{BridgeOptions{bridge_env_for(sim)}};
  WsTestClient phone(bridge.port(), "/ws?cid=phone");
  ASSERT_TRUE(phone.joined());
  ASSERT_TRUE(phone.read_type("session", 20s)) << "telemetry never polled";

  std::atomic<bool> posting{true};
  std::atomic<int> posts{0};
  std::thread fingers([&] {
    while (posting.load()) {
      bridge.post("/api/track", R"({"action":"volume","track_index":0,"value":0.5})", kPhone);
      ++posts;
      std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(1s);
  sim.process().signal(SIGKILL);
  const int posts_at_kill = posts.load();

  std::optional<Json> down;
  for (const auto give_up = Clock::now() + 10s; !down && Clock::now() < give_up;) {
    std::optional<Json> m = phone.read_json(500ms);
    if (m && m->at("t") == Json("live_status")) down = m;
  }
  const int posts_while_waiting = posts.load() - posts_at_kill;
  posting = false;
  fingers.join();
  ASSERT_TRUE(down) << "no live_status while the phone posted " << posts_while_waiting << " times";
  EXPECT_EQ(down->at("connected"), Json(false));
  EXPECT_GT(posts_while_waiting, 5) << "the phone kept acting all along";
}

}  // namespace
