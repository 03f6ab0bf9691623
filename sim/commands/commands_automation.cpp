// Clip envelopes (automation) and the automation transport controls. An envelope is a list of
// evenly spaced breakpoints over the clip; reading resamples it to the number of steps asked.
#include <algorithm>

#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"

namespace corvalink::sim {

namespace {

// Reads and writes the envelopes stored in session clips, and flips the automation switches of the
// transport. resolve turns the requested target into a map key, a range and a current value; both
// envelope handlers go through it, so reading finds what writing stored. Writing clamps the
// breakpoints to the target's range, and reading interpolates linearly between them. The switches
// touch only flags on the set and bypass resolve.
constexpr int kMinSteps = 2;
constexpr int kMaxSteps = 1024;
constexpr std::size_t kMaxBreakpoints = 4096;

// What an envelope controls: its key in Clip::envelopes, display name, range and current value.
struct Target {
  // Such as "volume", "send:1" or "device:0:3". The track is not part of it, because the map
  // belongs to a clip that already lies on that track.
  std::string key;
  std::string name;
  double min = 0.0;
  double max = 1.0;
  double current = 0.0;
};

// "volume", "pan", "send" (send index in "send_index" or "parameter_index"), or "device" /
// "parameter" (with "device_index" and "parameter_index").
Target resolve(const LiveSet& set, int track_index, const Params& p) {
  const Track& t = set.track(track_index);
  const std::string target = p.text(live_key::kTarget, "volume");
  if (target == "volume") return {"volume", "Track Volume", 0.0, 1.0, t.volume};
  if (target == "pan") return {"pan", "Track Panning", -1.0, 1.0, t.pan};
  if (target == "send") {
    // "send_index" wins when both are given; "parameter_index" is only the fallback.
    const int send = p.integer(live_key::kSendIndex, p.integer(live_key::kParameterIndex, 0));
    if (send < 0 || static_cast<std::size_t>(send) >= t.sends.size()) throw CommandError("Send index " + std::to_string(send) + " out of range");
    const std::string letter(1, static_cast<char>('A' + send));
    return {"send:" + std::to_string(send), "Send " + letter, 0.0, 1.0, t.sends[static_cast<std::size_t>(send)]};
  }
  if (target == "device" || target == "parameter") {
    const int d = p.integer(live_key::kDeviceIndex, 0);
    const int i = p.integer(live_key::kParameterIndex, 0);
    const Device& dev = set.device(track_index, d);
    if (i < 0 || static_cast<std::size_t>(i) >= dev.parameters.size()) throw CommandError("Parameter index " + std::to_string(i) + " out of range");
    const Parameter& q = dev.parameters[static_cast<std::size_t>(i)];
    return {"device:" + std::to_string(d) + ":" + std::to_string(i), q.name, q.min, q.max, q.value};
  }
  throw CommandError("Unknown automation target: " + target);
}

// Linear interpolation at `fraction` (0 to 1) of the clip. Needs at least two points, or size() -
// 2 wraps around; set_clip_envelope stores no fewer. Points 0, 10, 20 at 0.75 give pos 1.5, so i =
// 1, f = 0.5 and the result is 15.
double sample(const std::vector<double>& points, double fraction) {
  const double pos = fraction * static_cast<double>(points.size() - 1);
  // At fraction 1 the position is the last point, which has no successor. The cap steps back one
  // segment, and f becomes 1, which yields exactly that last point's place.
  const std::size_t i = std::min(static_cast<std::size_t>(pos), points.size() - 2);
  const double f = pos - static_cast<double>(i);
  return points[i] + (points[i + 1] - points[i]) * f;
}

Json get_clip_envelope(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  const int clip_index = p.integer(live_key::kClipIndex, 0);
  const Clip& c = ctx.set.clip(track_index, clip_index);
  const Target target = resolve(ctx.set, track_index, p);
  const int steps = p.integer(live_key::kSteps, 64);
  if (steps < kMinSteps || steps > kMaxSteps) throw CommandError("steps must be between 2 and 1024");
  auto it = c.envelopes.find(target.key);
  Json values = Json::array();
  for (int s = 0; s < steps; ++s) {
    // Both ends are included: 5 steps sample at 0, 0.25, 0.5, 0.75 and 1. The minimum of 2 steps
    // keeps the divisor above zero.
    const double fraction = static_cast<double>(s) / (steps - 1);
    // Without an envelope the target's current value is repeated for the requested number of
    // steps.
    values.push_back(it == c.envelopes.end() ? target.current : sample(it->second, fraction));
  }
  return JsonObject{{"target", p.text(live_key::kTarget, "volume")}, {"name", target.name},
                    {"has_envelope", it != c.envelopes.end()}, {"values", values}, {"steps", steps},
                    {"min", target.min}, {"max", target.max}, {"length", c.length}, {"current_value", target.current}};
}

Json set_clip_envelope(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  const int clip_index = p.integer(live_key::kClipIndex, 0);
  ctx.set.clip(track_index, clip_index);
  const Target target = resolve(ctx.set, track_index, p);
  Clip& c = ctx.set.clip(track_index, clip_index);
  // "clear" is handled before "values" is read, so it needs none. Clearing a target without an
  // envelope succeeds, with "cleared" false.
  if (p.flag(live_key::kClear, false)) {
    const bool had = c.envelopes.erase(target.key) > 0;
    return JsonObject{{"has_envelope", false}, {"cleared", had}};
  }
  const Json& values = p.raw(live_key::kValues);
  if (!values.is_array() || values.size() < 2 || values.size() > kMaxBreakpoints) {
    throw CommandError("values must be an array of 2 to 4096 numbers");
  }
  std::vector<double> points;
  for (const Json& v : values.get_array()) {
    if (!v.is_int() && !v.is_number()) throw CommandError("values must be an array of 2 to 4096 numbers");
    // Values out of range are clamped, not refused: a pan of 1.5 is stored as 1.0.
    points.push_back(std::clamp(v.as_number(), target.min, target.max));
  }
  // Reached only when the whole list has passed, so one bad element leaves the former envelope in
  // place; otherwise the new points replace it entirely.
  c.envelopes[target.key] = std::move(points);
  return JsonObject{{"has_envelope", true}, {"points", static_cast<int>(values.size())}};
}

// Arming automation recording and re-enabling overridden automation are transport-bar
// switches, not edits of the set: no undo step.
Json automation_transport(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  ctx.undoable = false;
  const std::string action = p.text(live_key::kAction, "status");
  if (action == "arm_toggle") {
    set.automation_arm = !set.automation_arm;
  } else if (action == "arm_on") {
    set.automation_arm = true;
  } else if (action == "arm_off") {
    set.automation_arm = false;
  } else if (action == "re_enable") {
    // Clears the flag that the reply reports as "re_enable_automation_enabled", so it reads false
    // afterwards.
    set.automation_overridden = false;
  } else if (action != "status") {
    throw CommandError("Unknown automation action: " + action);
  }
  return JsonObject{{"automation_arm", set.automation_arm}, {"re_enable_automation_enabled", set.automation_overridden}};
}

}  // namespace

void add_automation_commands(CommandTable& t) {
  add_command(t, live_cmd::kGetClipEnvelope, {get_clip_envelope, Kind::kRead});
  add_command(t, live_cmd::kSetClipEnvelope, {set_clip_envelope, Kind::kChange});
  add_command(t, live_cmd::kAutomationTransport, {automation_transport, Kind::kChange});
}

}  // namespace corvalink::sim
