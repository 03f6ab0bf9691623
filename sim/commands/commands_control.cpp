// Commands for tests, all prefixed "sim_" so that they can never be taken for Live's: the
// command log, statistics, fault injection, pushes held back, replacing the set, and the smooth
// device.
#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/set/set_loader.h"

namespace corvalink::sim {

namespace {

// The commands received so far, oldest first; "clear": true empties the log after reading, and
// "ts": true adds each one's arrival time (steady seconds).
Json sim_log(CommandContext& ctx, const Params& p) {
  Json log = ctx.activity.log_json(p.flag("ts", false));
  if (p.flag("clear", false)) ctx.activity.clear_log();
  return log;
}

Json sim_reset_log(CommandContext& ctx, const Params&) {
  ctx.activity.clear_log();
  return JsonObject{{"cleared", true}};
}

Json sim_stats(CommandContext& ctx, const Params&) {
  Json stats = ctx.activity.stats_json();
  stats["fault"] = ctx.faults.describe();
  return stats;
}

// "count" replies (default 1) get the fault, after "after" replies (default 0) have gone out
// normally; with "type", only replies to that command count. Mode "none" cancels a pending one.
Json sim_fault(CommandContext& ctx, const Params& p) {
  Fault f = parse_fault(p);
  const int count = p.integer("count", 1);
  if (count < 0 || count > kMaxFaultCount) throw CommandError("count must be between 0 and 100000");
  const int after = p.integer("after", 0);
  if (after < 0 || after > kMaxFaultCount) throw CommandError("after must be between 0 and 100000");
  ctx.faults.arm(std::move(f), count, after);
  return ctx.faults.describe();
}

// "on": false holds every push back until "on": true; what changed meanwhile is pushed then.
Json sim_push(CommandContext& ctx, const Params& p) {
  const bool on = p.flag("on", true);
  ctx.faults.hold_pushes(!on);
  return JsonObject{{"on", on}};
}

// "message": an object sent as it stands from the push socket at the next push tick, even while
// pushes are held: a test speaks as Live, with sequence numbers of its own choosing.
Json sim_push_message(CommandContext& ctx, const Params& p) {
  const Json& message = p.raw("message");
  if (!message.is_object()) throw CommandError("message must be an object");
  ctx.faults.queue_push(message);
  return JsonObject{{"queued", true}};
}

Json sim_load_set(CommandContext& ctx, const Params& p) {
  if (!p.raw("set").is_object()) throw CommandError("Parameter set must be a set description object");
  ctx.set = load_set(p.raw("set"), ctx.samples);
  ctx.history.clear();
  return JsonObject{{"name", ctx.set.name}, {"track_count", static_cast<int>(ctx.set.tracks.size())}};
}

Json sim_smooth_device(CommandContext& ctx, const Params& p) {
  const bool on = p.flag("on", true);
  const int track = p.integer("track", p.integer("track_index", 0));
  if (on) {
    place_smooth_device(ctx.set, track);
  } else {
    remove_smooth_devices(ctx.set);
  }
  return JsonObject{{"on", on}, {"track", track}};
}

}  // namespace

void add_control_commands(CommandTable& t) {
  add_command(t, "sim_log", {sim_log, Kind::kControl});
  add_command(t, "sim_reset_log", {sim_reset_log, Kind::kControl});
  add_command(t, "sim_stats", {sim_stats, Kind::kControl});
  add_command(t, "sim_fault", {sim_fault, Kind::kControl});
  add_command(t, "sim_push", {sim_push, Kind::kControl});
  add_command(t, "sim_push_message", {sim_push_message, Kind::kControl});
  add_command(t, "sim_load_set", {sim_load_set, Kind::kControl});
  add_command(t, "sim_smooth_device", {sim_smooth_device, Kind::kControl});
}

}  // namespace corvalink::sim
