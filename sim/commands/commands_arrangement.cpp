// Arrangement commands: arrangement info, loop, metronome, record mode, cue points and back to
// arranger.
#include <algorithm>
#include <cmath>

#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/set/views.h"

namespace corvalink::sim {

namespace {

// Reads and changes the set's transport switches, loop and cue points. Handlers check their
// parameters before writing to ctx.set, then answer with the resulting state. Loop changes and cue
// edits stay undo steps, while the switches, cue jumps and the return to the arrangement clear
// ctx.undoable. Adding or moving a cue sorts the list again, because stepping to the next or
// previous cue depends on time order.
constexpr double kCueTolerance = 0.05;      // beats: a cue point this close counts as "at" a time
constexpr double kMaxSongTime = 1.0e6;      // beats

// The default goes through the same range check as a given value; 0 and 1000000 themselves are
// accepted.
double song_position(const Params& p, std::string_view key, double def) {
  const double t = p.number(key, def);
  if (t < 0.0 || t > kMaxSongTime) throw CommandError(std::string(key) + " must be between 0 and 1000000 beats");
  return t;
}

Json get_arrangement_info(CommandContext& ctx, const Params&) { return arrangement_info(ctx.set, ctx.now); }

// Only the members given change; the loop keeps its other settings.
Json set_loop(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  const bool enabled = p.flag(live_key::kEnabled, set.loop);
  const double start = p.has(live_key::kStart) ? song_position(p, live_key::kStart, 0.0) : set.loop_start;
  const double length = p.number(live_key::kLength, set.loop_length);
  // The negated test also refuses a NaN, which "length <= 0.0" would let through. It runs before
  // the first assignment, so a refused call leaves the whole loop as it was.
  if (!(length > 0.0) || length > kMaxSongTime) throw CommandError("Loop length must be positive");
  set.loop = enabled;
  set.loop_start = start;
  set.loop_length = length;
  return JsonObject{{"loop", set.loop}, {"loop_start", set.loop_start}, {"loop_length", set.loop_length}};
}

// The metronome and record mode are transport-bar switches: like the transport itself, no undo step.
Json set_metronome(CommandContext& ctx, const Params& p) {
  ctx.undoable = false;
  // The default is the opposite of the current state, so a call without "enabled" toggles.
  ctx.set.metronome = p.flag(live_key::kEnabled, !ctx.set.metronome);
  return JsonObject{{"metronome", ctx.set.metronome}};
}

Json set_record_mode(CommandContext& ctx, const Params& p) {
  ctx.undoable = false;
  ctx.set.record_mode = p.flag(live_key::kEnabled, !ctx.set.record_mode);
  return JsonObject{{"record_mode", ctx.set.record_mode}};
}

// The cue point a rename/delete/move/jump addresses: by "index" when given, else by "name"
// (unless `name_is_new`, as for a rename), else the one at "time".
std::size_t find_cue(const LiveSet& set, const Params& p, bool name_is_new = false) {
  if (p.has(live_key::kIndex)) {
    const int i = p.integer(live_key::kIndex, 0);
    if (i < 0 || static_cast<std::size_t>(i) >= set.cues.size()) throw CommandError("Cue index " + std::to_string(i) + " out of range");
    return static_cast<std::size_t>(i);
  }
  // A "time" takes precedence over a "name": with both given, the name is ignored and the cue is
  // searched by position. In a rename "name" holds the new name, so it cannot serve to find the
  // cue. Among cues of equal name the first in the list is taken.
  if (!name_is_new && p.has(live_key::kName) && !p.has(live_key::kTime)) {
    const std::string name = p.text(live_key::kName, "");
    for (std::size_t i = 0; i < set.cues.size(); ++i) {
      if (set.cues[i].name == name) return i;
    }
    throw CommandError("No cue point named " + name);
  }
  const double t = p.number(live_key::kTime, 0.0);
  for (std::size_t i = 0; i < set.cues.size(); ++i) {
    // The comparison is strict: a cue at 16.0 is found for 16.04 but not for 16.06.
    if (std::fabs(set.cues[i].time - t) < kCueTolerance) return i;
  }
  throw CommandError("No cue point at beat " + Json(t).dump());
}

// Actions: next, prev (or previous), jump (or goto), toggle, add, rename, delete, move.
Json jump_to_cue(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  const std::string action = p.text(live_key::kAction, "next");
  const double here = set.song_time(ctx.now);
  if (action == "next" || action == "prev" || action == "previous") {
    const bool next = action == "next";
    const CuePoint* hit = nullptr;
    for (const CuePoint& c : set.cues) {
      // Relies on cues sorted by time: "next" keeps the first later cue, "prev" overwrites the hit
      // until the last earlier one. With cues at 0, 8 and 16 and the song at 8.02, next gives 16
      // and prev gives 0, since 8 lies within the tolerance.
      if (next && c.time > here + kCueTolerance && !hit) hit = &c;
      if (!next && c.time < here - kCueTolerance) hit = &c;
    }
    // With no cue in that direction the position stays and the call still succeeds.
    if (hit) set.seek(hit->time, ctx.now);
    ctx.undoable = false;
  } else if (action == "jump" || action == "goto") {
    set.seek(set.cues[find_cue(set, p)].time, ctx.now);
    ctx.undoable = false;
  } else if (action == "toggle" || action == "add") {
    const double t = p.has(live_key::kTime) ? song_position(p, live_key::kTime, 0.0) : here;
    auto existing = std::find_if(set.cues.begin(), set.cues.end(), [&](const CuePoint& c) { return std::fabs(c.time - t) < kCueTolerance; });
    if (action == "toggle" && existing != set.cues.end()) {
      set.cues.erase(existing);
    } else {
      // The default name is the new count of cues: with three present, the fourth is called "4".
      set.cues.push_back({p.text(live_key::kName, std::to_string(set.cues.size() + 1)), t});
      set.sort_cues();
    }
  } else if (action == "rename") {
    const std::size_t i = find_cue(set, p, true);
    set.cues[i].name = p.text(live_key::kName, "");
  } else if (action == "delete") {
    set.cues.erase(set.cues.begin() + static_cast<std::ptrdiff_t>(find_cue(set, p)));
  } else if (action == "move") {
    const std::size_t i = find_cue(set, p);
    // "time" may pick the cue, "new_time" says where it goes; without it the cue keeps its place.
    // Sorting can renumber it: cue 0 moved from 4 to 20, past cues at 8 and 16, becomes cue 2.
    set.cues[i].time = song_position(p, live_key::kNewTime, set.cues[i].time);
    set.sort_cues();
  } else {
    throw CommandError("Unknown cue action: " + action);
  }
  return JsonObject{{"action", action}, {"current_song_time", set.song_time(ctx.now)}, {"cue_points", cue_points(set)}};
}

// Tracks follow the arrangement again: their session clips stop. Like launching, not undoable.
Json back_to_arranger(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  ctx.undoable = false;
  if (p.has(live_key::kTrackIndex)) {
    Track& t = set.track(p.integer(live_key::kTrackIndex, 0));
    t.arrangement_overridden = false;
    t.playing_slot = -1;
  } else {
    for (Track& t : set.tracks) {
      t.arrangement_overridden = false;
      t.playing_slot = -1;
    }
  }
  return JsonObject{{"back_to_arranger", false}};
}

}  // namespace

// The switches are kChange although they leave no undo step, because kRead promises that even the
// transport is untouched.
void add_arrangement_commands(CommandTable& t) {
  add_command(t, live_cmd::kGetArrangementInfo, {get_arrangement_info, Kind::kRead});
  add_command(t, live_cmd::kSetLoop, {set_loop, Kind::kChange});
  add_command(t, live_cmd::kSetMetronome, {set_metronome, Kind::kChange});
  add_command(t, live_cmd::kSetRecordMode, {set_record_mode, Kind::kChange});
  add_command(t, live_cmd::kJumpToCue, {jump_to_cue, Kind::kChange});
  add_command(t, live_cmd::kBackToArranger, {back_to_arranger, Kind::kChange});
}

}  // namespace corvalink::sim
