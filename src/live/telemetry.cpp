// The telemetry loop and its decisions: when to poll Live, how to correct the song time, when to
// tell clients that the link went down or came back, and when to have them read the set again.
#include "live/telemetry.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <thread>

#include "live/live_protocol.h"
#include "platform/stoppable_sleep.h"

namespace corvalink {

namespace {

bool is_numeric(const Json& v) { return v.is_int() || v.is_number(); }

}  // namespace

Json live_status_message(bool connected) {
  Json message = Json::object();
  message["t"] = kLiveStatusType;
  message["connected"] = connected;
  return message;
}

Json set_reread_message() {
  Json message = Json::object();
  message["t"] = kStructureType;
  message["what"] = Json(JsonArray{Json("tracks"), Json("scenes"), Json("devices")});
  return message;
}

void correct_song_time(Json& session, double round_trip, double tempo) {
  if (!session.is_object() || !session.at("is_playing").as_bool()) return;
  const Json& song_time = session.at("current_song_time");
  if (!is_numeric(song_time)) return;
  // Live answered about half a round trip ago; the song has moved on by that much since.
  const double corrected = song_time.as_number() + std::max(round_trip, 0.0) * 0.5 * tempo / 60.0;
  session["current_song_time"] = std::isfinite(corrected) ? corrected : 0.0;
}

std::chrono::milliseconds TelemetryState::sleep_before(double now) const {
  if (failures_ == 0) return fast_until_ > now ? kTelemetryFastSleep : kTelemetrySlowSleep;
  if (failures_ <= kTelemetryRetryFailures) return kTelemetryRetrySleep;
  return kTelemetryDownSleep;
}

TelemetryPass TelemetryState::decide(double pass_start, double now, bool has_client, double last_push,
                                     double last_touch) const {
  if (!has_client) return TelemetryPass::kSkipAndReset;
  if (now - last_push < kPushQuietSeconds) return TelemetryPass::kPushed;
  // Fast polling after a tempo change wins over a user's touch: the tempo display must follow.
  if (fast_until_ <= pass_start && now - last_touch < kTouchQuietSeconds) return TelemetryPass::kSkipKeep;
  return TelemetryPass::kPoll;
}

std::vector<Json> TelemetryState::on_result(Json result, double round_trip, double now) {
  const Json& tempo = result.at("tempo");
  if (result.is_object() && is_numeric(tempo)) {
    const double bpm = tempo.as_number();
    if (previous_tempo_ > 0 && std::abs(bpm - previous_tempo_) > kTempoStepBpm) fast_until_ = now + kFastPollSeconds;
    correct_song_time(result, round_trip, bpm);
    previous_tempo_ = bpm;
  }
  std::vector<Json> out;
  if (!link_up_) out.push_back(live_status_message(true));
  if (result.is_object()) {
    result["t"] = kSessionType;
    out.push_back(std::move(result));
  }
  return out;
}

void TelemetryState::mark_up() {
  link_up_ = true;
  failures_ = 0;
}

std::optional<Json> TelemetryState::on_failure() {
  if (failures_ < kMaxFailureCount) ++failures_;
  if (failures_ < kLinkDownAfter || !link_up_) return std::nullopt;
  link_up_ = false;
  return live_status_message(false);
}

std::optional<Json> TelemetryState::on_alive() {
  const bool was_down = !link_up_;
  mark_up();
  if (!was_down) return std::nullopt;
  return live_status_message(true);
}

Telemetry::Telemetry(LiveCommand cmd, Broadcaster& out, const Activity& activity, SteadyClock clock,
                     TelemetryLink link)
    : cmd_(std::move(cmd)), out_(out), activity_(activity), clock_(std::move(clock)), link_(link) {
  note_counts();
}

void Telemetry::start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void Telemetry::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void Telemetry::run(std::stop_token stop) {
  while (true) {
    const double pass_start = clock_();
    if (!sleep_unless_stopped(stop, state_.sleep_before(pass_start))) break;
    run_pass(pass_start);
  }
}

void Telemetry::run_pass(double pass_start) {
  if (link_.tally && link_.tally->answered_after_silence.exchange(false)) reread_due_ = true;
  if (reread_due_) reread_set();
  const TelemetryPass pass = state_.decide(pass_start, clock_(), out_.client_count() > 0,
                                           activity_.last_udp_push_ts.load(), activity_.last_touch_ts.load());
  if (pass == TelemetryPass::kSkipAndReset) {
    state_.reset_failures();
    note_counts();
    return;
  }
  if (pass == TelemetryPass::kSkipKeep) return judge_others();
  if (pass == TelemetryPass::kPushed) {
    note_counts();
    if (std::optional<Json> up = state_.on_alive()) out_.broadcast(*up);
    return;
  }
  poll_once();
  note_counts();  // the poll's own outcome is in the counts too, and has been judged
}

void Telemetry::note_counts() {
  if (!link_.tally) return;
  answers_seen_ = link_.tally->answers.load();
  failures_seen_ = link_.tally->failures.load();
}

// While users act, their commands are the link's test: one answer since the last pass says Live
// is there; failures and no answer count as a failed poll would. Commands still waiting say
// nothing yet.
void Telemetry::judge_others() {
  if (!link_.tally) return;
  const std::uint64_t answers = link_.tally->answers.load();
  const std::uint64_t failures = link_.tally->failures.load();
  const bool answered = answers != answers_seen_;
  const bool failed = failures != failures_seen_;
  answers_seen_ = answers;
  failures_seen_ = failures;
  std::optional<Json> news;
  if (answered) {
    news = state_.on_alive();
  } else if (failed) {
    news = state_.on_failure();
  }
  if (news) broadcast_quietly(*news);
}

// Live answers again after leaving commands unanswered: it may have carried them out since
// (they sat in its socket), so nothing the phones or the cache hold can be trusted.
void Telemetry::reread_set() {
  if (!link_.snapshot) {
    reread_due_ = false;
    return;
  }
  link_.snapshot->invalidate_cache();
  if (out_.client_count() == 0) {
    reread_due_ = false;  // no phone to tell: the next one to ask builds the set anew
    return;
  }
  try {
    link_.snapshot->fetch_full_state(false);
  } catch (const std::exception&) {
    return;  // Live went away again: the next pass tries again
  }
  reread_due_ = false;
  broadcast_quietly(set_reread_message());
}

void Telemetry::broadcast_quietly(const Json& message) {
  try {
    out_.broadcast(message);
  } catch (const std::exception&) {
    // Clients that missed this hear of the link's next change.
  }
}

// One poll and its broadcasts. Every error, above all an unreachable Live, counts as a failure
// and is not logged: an absent Live is the normal state of a bridge started before Live.
void Telemetry::poll_once() {
  try {
    const double t0 = clock_();
    Json result = cmd_(live_cmd::kGetSessionInfo, Json::object());
    const double now = clock_();
    const double round_trip = std::min(now - t0, kRoundTripCapSeconds);
    for (const Json& message : state_.on_result(std::move(result), round_trip, now)) out_.broadcast(message);
    state_.mark_up();
  } catch (const std::exception&) {
    // The link is marked down either way; clients that missed this hear of the recovery.
    if (std::optional<Json> down = state_.on_failure()) broadcast_quietly(*down);
  }
}

}  // namespace corvalink
