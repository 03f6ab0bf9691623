// The telemetry thread's passes and the push listener, in-process: a clock the test moves, a
// broadcaster that records, a Live that answers, fails or takes its time on demand, and the
// command channel's counts of what other commands met. No thread sleeps; what a pass does at a
// given moment is exact.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "live/snapshot.h"
#include "live/telemetry.h"
#include "live/udp_push.h"

using namespace corvalink;

namespace {

using namespace std::chrono_literals;

// Runs telemetry passes by hand against a scripted Live and records what is broadcast, then does
// the same for the push listener over a real loopback socket. In the fixture a pass polls through
// the command function, which may move the clock, fail or answer with session_, and the result
// ends up in sent. Activity is the shared state: stamps of pushes and touches written there hold
// polling back. The listener runs on its own thread, so what it recorded is read only after
// stop().
struct RecordingBroadcaster final : Broadcaster {
  std::vector<Json> sent;
  std::size_t clients = 1;
  void broadcast(const Json& message) override { sent.push_back(message); }
  std::size_t client_count() override { return clients; }
};

Json session(double tempo, bool playing = false, double song_time = 0.0) {
  return Json(JsonObject{{"tempo", tempo}, {"is_playing", playing}, {"current_song_time", song_time}});
}

// The session info as broadcast: every member Live gave, and its type.
Json typed(Json session) {
  session["t"] = kSessionType;
  return session;
}

class TelemetryLoop : public ::testing::Test {
 protected:
  // One turn of the thread's loop: the pass starts, sleeps as the state says, then runs.
  void pass() {
    const double start = now_;
    now_ += std::chrono::duration<double>(telemetry_.next_sleep()).count();
    telemetry_.run_pass(start);
  }
  // A pass while a phone posts every 100 ms: it touched a moment before the pass decides.
  void busy_pass() {
    const double start = now_;
    now_ += std::chrono::duration<double>(telemetry_.next_sleep()).count();
    activity_.last_touch_ts = now_ - 0.1;
    telemetry_.run_pass(start);
  }
  // Passes until `seconds` of clock time have gone by; returns the polls Live received.
  int polls_over(double seconds) {
    const int before = polls_;
    const double until = now_ + seconds;
    while (now_ < until) pass();
    return polls_ - before;
  }

  double now_ = 1000.0;
  int polls_ = 0;
  bool failing_ = false;
  double answer_seconds_ = 0.0;  // how long Live takes to answer
  Json session_ = session(120.0);
  RecordingBroadcaster out_;
  Activity activity_;
  LinkTally tally_;
  Telemetry telemetry_{[this](const std::string& type, const Json&) -> Json {
                         EXPECT_EQ(type, "get_session_info");
                         ++polls_;
                         now_ += answer_seconds_;
                         if (failing_) throw std::runtime_error("Corvalink Live script unreachable");
                         return session_;
                       },
                       out_, activity_, [this] { return now_; }, TelemetryLink{&tally_, nullptr}};
};

TEST_F(TelemetryLoop, LiveHearsNothingWithoutAClient) {
  out_.clients = 0;
  EXPECT_EQ(polls_over(5.0), 0) << "an idle bridge sends Live no commands";
  out_.clients = 1;
  pass();
  EXPECT_EQ(polls_, 1);
  ASSERT_EQ(out_.sent.size(), 1u);
  EXPECT_EQ(out_.sent[0], typed(session_)) << "the session info goes out as Live gave it, typed";
}

TEST_F(TelemetryLoop, PushedStateAndTouchesMakeItStandAside) {
  activity_.last_udp_push_ts = now_;
  // Stopping half a second short leaves room for the last pass to overshoot without leaving the
  // quiet time. The next full second then ends at least half a second beyond it.
  EXPECT_EQ(polls_over(kPushQuietSeconds - 0.5), 0) << "pushed state is flowing";
  EXPECT_GE(polls_over(1.0), 1) << "polling resumes once the pushes stop";

  const int before = polls_;
  activity_.last_touch_ts = now_;
  // run_pass is called directly so that the clock stays at the touch; pass() would sleep first and
  // move it on.
  telemetry_.run_pass(now_ - 0.45);  // a pass that slept through the touch
  EXPECT_EQ(polls_, before) << "a user just acted: Live is left to that command";
  now_ += kTouchQuietSeconds;
  telemetry_.run_pass(now_ - 0.45);
  EXPECT_EQ(polls_, before + 1);
}

TEST_F(TelemetryLoop, LinkDownAfterTheSecondFailureAndBackBeforeTheSessionInfo) {
  pass();
  out_.sent.clear();
  failing_ = true;
  pass();
  EXPECT_TRUE(out_.sent.empty()) << "one failure is not a lost link";
  pass();
  ASSERT_EQ(out_.sent.size(), 1u);
  EXPECT_EQ(out_.sent[0], live_status_message(false));
  EXPECT_EQ(telemetry_.next_sleep(), kTelemetryRetrySleep);
  pass();
  pass();
  EXPECT_EQ(telemetry_.next_sleep(), kTelemetryDownSleep) << "four failures in a row: polled once a second";
  EXPECT_EQ(out_.sent.size(), 1u) << "told once";

  failing_ = false;
  pass();
  ASSERT_EQ(out_.sent.size(), 3u);
  EXPECT_EQ(out_.sent[1], live_status_message(true));
  EXPECT_EQ(out_.sent[2], typed(session_));
  pass();
  EXPECT_EQ(out_.sent.size(), 4u) << "the link-up message comes once";
  EXPECT_EQ(telemetry_.next_sleep(), kTelemetrySlowSleep);
}

// The poller leaves Live to a phone that acts; what that phone's commands meet then tells the
// phones about the link, as failed and successful polls would.
TEST_F(TelemetryLoop, WhileAPhoneActsItsCommandsTellTheLink) {
  pass();
  out_.sent.clear();
  const int polls = polls_;

  busy_pass();
  EXPECT_TRUE(out_.sent.empty()) << "commands still waiting on Live say nothing yet";
  tally_.failures += 3;
  busy_pass();
  EXPECT_TRUE(out_.sent.empty()) << "one pass of failures may be a hiccup";
  tally_.failures += 1;
  busy_pass();
  ASSERT_EQ(out_.sent.size(), 1u) << "a second pass of failures: Live is gone";
  EXPECT_EQ(out_.sent[0], live_status_message(false));
  tally_.failures += 1;
  busy_pass();
  EXPECT_EQ(out_.sent.size(), 1u) << "told once";

  tally_.failures += 2;
  tally_.answers += 1;
  busy_pass();
  ASSERT_EQ(out_.sent.size(), 2u) << "one answer says Live is there, whatever else failed";
  EXPECT_EQ(out_.sent[1], live_status_message(true));
  EXPECT_EQ(polls_, polls) << "Live was left to the phone all along";

  // Once the phone rests, the poll alone decides again: what was counted meanwhile is not judged
  // a second time.
  tally_.failures += 5;
  pass();
  pass();
  EXPECT_EQ(out_.sent.size(), 4u) << "two polls, two session infos, no link message";
  EXPECT_EQ(out_.sent[3].at("t"), Json(kSessionType));
}

TEST_F(TelemetryLoop, TempoStepAboveATenthPollsFasterForAWhile) {
  struct Case {
    double new_tempo;
    bool faster;
    const char* why;
  };
  const Case cases[] = {
      {121.0, true, "120 to 121: fast polling"},
      {120.05, false, "120 to 120.05: jitter, no fast polling"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    session_ = session(120.0);
    pass();
    // Going back from 121 to 120 is itself a step above a tenth. Without this wait, the second row
    // would count its slow window while polling was still fast.
    polls_over(kFastPollSeconds);  // a step from the previous row has played out
    const int slow = polls_over(1.4);
    session_ = session(c.new_tempo);
    // This pass is the one that notices the new tempo; it runs outside both counts, so the two
    // windows compare like with like.
    pass();
    const int after = polls_over(1.4);
    if (c.faster) {
      EXPECT_GE(after, slow + 2) << "slow window " << slow << " polls, after the step " << after;
    } else {
      EXPECT_EQ(after, slow);
    }
  }
}

TEST_F(TelemetryLoop, SongTimeMovesOnByHalfTheRoundTripWhilePlaying) {
  answer_seconds_ = 0.2;
  session_ = session(120.0, true, 10.0);
  pass();
  ASSERT_EQ(out_.sent.size(), 1u);
  // Half of 0.2 s is 0.1 s, and 120 beats a minute is 2 a second, so 0.2 beats are added to 10.0.
  EXPECT_NEAR(out_.sent[0].at("current_song_time").as_number(), 10.2, 1e-9) << "0.1 s at 2 beats a second";

  answer_seconds_ = 3.0;
  pass();
  // 3 s is cut to 1 s, and half of that at 2 beats a second adds 1.0; uncut it would give 13.0.
  // The base is again the 10.0 Live reported, so corrections do not add up from poll to poll.
  EXPECT_NEAR(out_.sent[1].at("current_song_time").as_number(), 11.0, 1e-9) << "the round trip counts for 1 s at most";
}

// A loopback datagram socket bound to a port of its own, as the control script's push socket is.
class DatagramSender {
 public:
  DatagramSender() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~DatagramSender() { ::close(fd_); }
  int port() const { return port_; }
  void send(int to_port, const std::string& text) const {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(to_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }

 private:
  int fd_;
  int port_ = 0;
};

TEST(UdpPushListener, RelaysObjectsStampsThePushAndPausesPolling) {
  RecordingBroadcaster out;
  Activity activity;
  double now = 500.0;
  const DatagramSender script, stranger;
  UdpPush push(out, activity, [&] { return script.port(); }, [&] { return now; });
  ASSERT_TRUE(push.start(0)) << "the system chooses the port";
  ASSERT_GT(push.port(), 0);

  stranger.send(push.port(), R"({"t":"song","tempo":55})");
  script.send(push.port(), "[1,2]");
  script.send(push.port(), R"({"tempo":98})");
  script.send(push.port(), R"({"t":"song","tempo":99})");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (activity.last_udp_push_ts.load() == 0.0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  push.stop();  // joins the thread: what it relayed is now safe to read
  ASSERT_EQ(out.sent.size(), 1u)
      << "another process's song, the array and the untyped object are dropped, the script's song relayed";
  EXPECT_EQ(out.sent[0], Json(JsonObject{{"t", "song"}, {"tempo", 99}}));
  EXPECT_EQ(activity.last_udp_push_ts.load(), 500.0);

  int polls = 0;
  Telemetry telemetry([&](const std::string&, const Json&) { ++polls; return Json::object(); }, out, activity,
                      [&] { return now; });
  now += kPushQuietSeconds - 0.1;
  telemetry.run_pass(now);
  EXPECT_EQ(polls, 0) << "pushed state arrived a moment ago";
  now += 0.1;
  telemetry.run_pass(now);
  EXPECT_EQ(polls, 1);
}

// Live answers again after leaving commands unanswered: they may have run since, so the cached
// set is dropped and built anew, and the phones are told to read it.
TEST(TelemetryReread, LiveAnsweringAfterASilenceHasThePhonesReadTheSetAgain) {
  RecordingBroadcaster out;
  Activity activity;
  LinkTally tally;
  double now = 100.0;
  int builds = 0;
  bool live_gone = false;
  SnapshotCache snapshot(one_at_a_time([&](const std::string& type, const Json&) -> Json {
                           if (live_gone) throw std::runtime_error("Corvalink Live script unreachable");
                           if (type == "get_session_info") ++builds;
                           return Json(JsonObject{{"track_count", 0}});
                         }),
                         BridgeFacts{}, [&] { return now; });
  Telemetry telemetry([&](const std::string&, const Json&) { return session(120.0); }, out, activity,
                      [&] { return now; }, TelemetryLink{&tally, &snapshot});
  auto rereads = [&] {
    return std::count_if(out.sent.begin(), out.sent.end(), [](const Json& m) { return m == set_reread_message(); });
  };

  snapshot.fetch_full_state(false);
  telemetry.run_pass(now);
  EXPECT_EQ(builds, 1) << "nothing went unanswered: the cached set stands";
  EXPECT_EQ(rereads(), 0);

  tally.answered_after_silence = true;
  live_gone = true;
  telemetry.run_pass(now);
  EXPECT_EQ(rereads(), 0) << "the set could not be read: the phones would read nothing new";
  live_gone = false;
  telemetry.run_pass(now);
  EXPECT_EQ(builds, 2) << "built anew, though the cached set was not old";
  EXPECT_EQ(rereads(), 1);
  telemetry.run_pass(now);
  EXPECT_EQ(rereads(), 1) << "read again once";

  out.clients = 0;
  tally.answered_after_silence = true;
  telemetry.run_pass(now);
  EXPECT_EQ(builds, 2) << "no phone to tell: nothing built now";
  snapshot.fetch_full_state(false);
  EXPECT_EQ(builds, 3) << "but the cached set was dropped, and the next reader builds it";
}

}  // namespace
