// The telemetry thread: polls Live for "get_session_info" while phones are connected and tells
// them when the Live link goes down and comes back, by its own polls and by what every other
// command met while it stood aside; and has the set read afresh when Live answers again after
// leaving commands unanswered. TelemetryState holds the loop's decisions so they can be checked
// without a thread, a clock or a Live peer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "json/json.h"
#include "live/activity.h"
#include "live/broadcaster.h"
#include "live/link_tally.h"
#include "live/snapshot.h"
#include "platform/clock.h"

namespace corvalink {

// Sleeps before each pass, by how the link has been doing.
inline constexpr std::chrono::milliseconds kTelemetryFastSleep{180};   // just after a tempo change
inline constexpr std::chrono::milliseconds kTelemetrySlowSleep{450};   // link up, tempo steady
inline constexpr std::chrono::milliseconds kTelemetryRetrySleep{700};  // 1 to 3 failures in a row
inline constexpr std::chrono::milliseconds kTelemetryDownSleep{1000};  // 4 or more failures in a row
inline constexpr int kTelemetryRetryFailures = 3;  // highest failure count that still uses the retry sleep

// Seconds of fast polling after a tempo step of more than kTempoStepBpm.
inline constexpr double kFastPollSeconds = 1.5;
inline constexpr double kTempoStepBpm = 0.1;
// Seconds the poller stands aside after a pushed datagram, and after a user action.
inline constexpr double kPushQuietSeconds = 1.2;
inline constexpr double kTouchQuietSeconds = 0.35;
// Longest round trip, in seconds, used for the song-time correction.
inline constexpr double kRoundTripCapSeconds = 1.0;
// Consecutive failures are counted up to this many; clients hear of a lost link at kLinkDownAfter.
inline constexpr int kMaxFailureCount = 10;
inline constexpr int kLinkDownAfter = 2;

inline constexpr const char* kLiveStatusType = "live_status";
// What the phones are told once the set has been read afresh: the message Live's script pushes
// when tracks, scenes or devices come or go, on which they read the snapshot again.
inline constexpr const char* kStructureType = "structure";
// The session info as polled, with every member Live gave it, typed for the clients.
inline constexpr const char* kSessionType = "session";

enum class TelemetryPass {
  kPoll,
  kSkipAndReset,  // no client: the link's health is unknown, not bad
  kPushed,        // Live pushes its transport: no poll needed, and the link is up
  kSkipKeep,      // a user just acted: leave Live to that command
};

// {"t":"live_status","connected":<connected>}
Json live_status_message(bool connected);
// {"t":"structure","what":["tracks","scenes","devices"]}: everything may have changed.
Json set_reread_message();

// Moves a playing session's "current_song_time" forward by half the round trip (seconds), in
// beats at `tempo`; leaves a stopped session, or one without a numeric song time, alone.
void correct_song_time(Json& session, double round_trip, double tempo);

class TelemetryState {
 public:
  // How long to sleep before the pass that starts at steady time `now`.
  std::chrono::milliseconds sleep_before(double now) const;

  // What the pass that started at `pass_start` does, checked at steady time `now`.
  TelemetryPass decide(double pass_start, double now, bool has_client, double last_push, double last_touch) const;

  // A successful poll's result: notes the tempo and returns what to broadcast, in order. The
  // link is only marked up by mark_up, once those messages have gone out.
  std::vector<Json> on_result(Json result, double round_trip, double now);
  void mark_up();

  // A failed poll, or a pass in which every other command failed: the link-down message when
  // clients must hear of it now.
  std::optional<Json> on_failure();
  // Live pushed its transport or answered a command, so it runs: the link-up message when
  // clients heard it was down.
  std::optional<Json> on_alive();

  void reset_failures() { failures_ = 0; }
  int failures() const { return failures_; }
  bool link_up() const { return link_up_; }
  double fast_until() const { return fast_until_; }

 private:
  int failures_ = 0;
  bool link_up_ = true;
  double fast_until_ = 0.0;
  double previous_tempo_ = -1.0;
};

// What the poller learns beside its own polls, and what it renews when Live is back. Either may
// be null: the polls alone then tell the link's state, and nothing is read afresh.
struct TelemetryLink {
  LinkTally* tally = nullptr;         // every command's outcome, as the command channel counts them
  SnapshotCache* snapshot = nullptr;  // the set the phones read
};

// The telemetry thread: sleeps as its state says, then runs one pass.
class Telemetry {
 public:
  Telemetry(LiveCommand cmd, Broadcaster& out, const Activity& activity, SteadyClock clock = steady_seconds,
            TelemetryLink link = {});
  ~Telemetry() { stop(); }
  Telemetry(const Telemetry&) = delete;
  Telemetry& operator=(const Telemetry&) = delete;

  void start();
  // Stops and joins the thread; a pass in progress finishes first.
  void stop();

  // One pass that started (before its sleep) at steady time `pass_start`: decides at the
  // clock's current time and polls Live when the decision says so. The thread's loop body; tests
  // call it directly with their own clock.
  void run_pass(double pass_start);
  // How long to sleep before a pass starting now.
  std::chrono::milliseconds next_sleep() const { return state_.sleep_before(clock_()); }

 private:
  void run(std::stop_token stop);
  void poll_once();
  // A pass that left Live to others: what their commands met since the last pass tells.
  void judge_others();
  // Commands counted so far, so that the next judge_others sees only later ones.
  void note_counts();
  // Drops the cached set, builds it again and tells the phones to read it. Kept due while the
  // build fails, and tried again at the next pass.
  void reread_set();
  void broadcast_quietly(const Json& message);

  const LiveCommand cmd_;
  Broadcaster& out_;
  const Activity& activity_;
  const SteadyClock clock_;
  const TelemetryLink link_;
  TelemetryState state_;  // the thread's own (or the test's, without a thread)
  std::uint64_t answers_seen_ = 0;   // link_.tally's counts at the end of the last pass
  std::uint64_t failures_seen_ = 0;
  bool reread_due_ = false;
  std::jthread thread_;
};

}  // namespace corvalink
