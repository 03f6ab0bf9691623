// The telemetry loop and its decisions: when to poll Live, how to correct the song time, and
// when to tell clients that the link went down or came back.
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

std::optional<Json> TelemetryState::on_pushed() {
  const bool was_down = !link_up_;
  mark_up();
  if (!was_down) return std::nullopt;
  return live_status_message(true);
}

Telemetry::Telemetry(LiveCommand cmd, Broadcaster& out, const Activity& activity, SteadyClock clock)
    : cmd_(std::move(cmd)), out_(out), activity_(activity), clock_(std::move(clock)) {}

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
  const TelemetryPass pass = state_.decide(pass_start, clock_(), out_.client_count() > 0,
                                           activity_.last_udp_push_ts.load(), activity_.last_touch_ts.load());
  if (pass == TelemetryPass::kSkipAndReset) {
    state_.reset_failures();
    return;
  }
  if (pass == TelemetryPass::kSkipKeep) return;
  if (pass == TelemetryPass::kPushed) {
    if (std::optional<Json> up = state_.on_pushed()) out_.broadcast(*up);
    return;
  }
  poll_once();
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
    std::optional<Json> down = state_.on_failure();
    if (!down) return;
    try {
      out_.broadcast(*down);
    } catch (const std::exception&) {
      // The link is marked down either way; clients that missed this hear of the recovery.
    }
  }
}

}  // namespace corvalink
