// Song-level commands: session info, transport, tempo, undo/redo, capture and scene actions.
#include <algorithm>
#include <string>

#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/set/views.h"

namespace corvalink::sim {

namespace {

Json transport_state(const CommandContext& ctx) {
  return JsonObject{{"is_playing", ctx.set.transport.playing}, {"current_song_time", ctx.set.song_time(ctx.now)},
                    {"tempo", ctx.set.tempo}};
}

Json get_session_info(CommandContext& ctx, const Params&) {
  return session_info(ctx.set, ctx.now, ctx.history.state());
}

// The transport is not part of undo history, as in Live: play, stop and seeking leave no step.
Json start_playback(CommandContext& ctx, const Params&) {
  ctx.undoable = false;
  ctx.set.start(ctx.now);
  return transport_state(ctx);
}

Json stop_playback(CommandContext& ctx, const Params&) {
  ctx.undoable = false;
  ctx.set.stop(ctx.now);
  return transport_state(ctx);
}

Json set_tempo(CommandContext& ctx, const Params& p) {
  if (!p.has(live_key::kTempo)) throw CommandError("Missing parameter tempo");
  const double bpm = p.number(live_key::kTempo, ctx.set.tempo);
  if (bpm < kLiveMinTempo || bpm > kLiveMaxTempo) throw CommandError("Tempo must be between " + std::to_string(static_cast<int>(kLiveMinTempo)) + " and " +
                        std::to_string(static_cast<int>(kLiveMaxTempo)));
  ctx.set.change_tempo(bpm, ctx.now);
  return JsonObject{{"tempo", ctx.set.tempo}};
}

Json set_song_time(CommandContext& ctx, const Params& p) {
  ctx.undoable = false;
  ctx.set.seek(p.number(live_key::kTime, 0.0), ctx.now);
  return transport_state(ctx);
}

Json undo_state(const CommandContext& ctx, const char* done_key, bool done) {
  const UndoState s = ctx.history.state();
  return JsonObject{{done_key, done}, {"can_undo", s.can_undo}, {"can_redo", s.can_redo}};
}

// Undo and redo move along the history; neither is a step of its own.
Json undo(CommandContext& ctx, const Params&) {
  ctx.undoable = false;
  const bool done = ctx.history.undo(ctx.set, ctx.now);
  return undo_state(ctx, "undone", done);
}

Json redo(CommandContext& ctx, const Params&) {
  ctx.undoable = false;
  const bool done = ctx.history.redo(ctx.set, ctx.now);
  return undo_state(ctx, "redone", done);
}

// Capture MIDI turns what was recently played into a clip. Nothing is played into the simulator,
// so it captures a short phrase onto the selected MIDI track's first empty slot, when it has one.
Json capture_midi(CommandContext& ctx, const Params&) {
  LiveSet& set = ctx.set;
  if (set.selected_track < 0 || set.selected_track >= static_cast<int>(set.tracks.size())) {
    return JsonObject{{"captured", false}};
  }
  Track& t = set.tracks[static_cast<std::size_t>(set.selected_track)];
  if (t.kind != TrackKind::kMidi) return JsonObject{{"captured", false}};
  auto empty = std::find_if(t.slots.begin(), t.slots.end(), [](const ClipSlot& s) { return !s.clip; });
  if (empty == t.slots.end()) return JsonObject{{"captured", false}};
  Clip c;
  c.name = "Captured";
  c.length = 4.0;
  c.loop_end = 4.0;
  c.color_index = t.color_index;
  for (int i = 0; i < 4; ++i) c.notes.push_back({60 + i * 2, i * 1.0, 0.5, 100, false});
  empty->clip = std::move(c);
  return JsonObject{{"captured", true}, {"track_index", set.selected_track},
                    {"clip_index", static_cast<int>(empty - t.slots.begin())}};
}

void fire_scene(CommandContext& ctx, int index) {
  for (Track& t : ctx.set.tracks) {
    const ClipSlot& s = t.slots[static_cast<std::size_t>(index)];
    // A scene's empty slot stops its track, as an empty slot with a stop button does in Live.
    t.playing_slot = s.clip ? index : -1;
    if (s.clip) t.arrangement_overridden = true;
  }
  ctx.set.selected_scene = index;
  ctx.set.start(ctx.now);
}

// Scene operations by "action": fire, stop, create (insert at scene_index, -1 for the end),
// duplicate, delete, rename (with "name"), select.
Json scene_action(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  const std::string action = p.text(live_key::kAction, "fire");
  const int index = p.integer(live_key::kSceneIndex, 0);
  const int count = static_cast<int>(set.scenes.size());
  if (action == "create" || action == "insert" || action == "add") {
    const int at = index < 0 ? count : index;
    if (at > count) throw CommandError("Scene index " + std::to_string(index) + " out of range");
    set.insert_scene(at, Scene{p.text(live_key::kName, ""), 0});
    return JsonObject{{"scene_index", at}, {"scene_count", count + 1}};
  }
  set.scene(index);  // range check for every other action
  ctx.undoable = action != "fire" && action != "stop" && action != "select";
  if (action == "fire") {
    fire_scene(ctx, index);
  } else if (action == "stop") {
    for (Track& t : set.tracks) t.playing_slot = -1;
  } else if (action == "select") {
    set.selected_scene = index;
  } else if (action == "rename") {
    set.scene(index).name = p.text(live_key::kName, "");
  } else if (action == "duplicate") {
    const std::size_t i = static_cast<std::size_t>(index);
    set.insert_scene(index + 1, set.scenes[i]);
    for (Track& t : set.tracks) t.slots[i + 1] = t.slots[i];
    return JsonObject{{"scene_index", index + 1}, {"scene_count", count + 1}};
  } else if (action == "delete") {
    if (count <= 1) throw CommandError("Cannot delete the only scene");
    set.remove_scene(index);
  } else {
    throw CommandError("Unknown scene action: " + action);
  }
  return JsonObject{{"action", action}, {"scene_index", index}, {"scene_count", static_cast<int>(set.scenes.size())}};
}

}  // namespace

void add_session_commands(CommandTable& t) {
  add_command(t, live_cmd::kGetSessionInfo, {get_session_info, Kind::kRead});
  add_command(t, live_cmd::kStartPlayback, {start_playback, Kind::kChange});
  add_command(t, live_cmd::kStopPlayback, {stop_playback, Kind::kChange});
  add_command(t, live_cmd::kSetTempo, {set_tempo, Kind::kMove});
  add_command(t, live_cmd::kSetSongTime, {set_song_time, Kind::kChange});
  add_command(t, live_cmd::kUndo, {undo, Kind::kChange});
  add_command(t, live_cmd::kRedo, {redo, Kind::kChange});
  add_command(t, live_cmd::kCaptureMidi, {capture_midi, Kind::kChange});
  add_command(t, live_cmd::kSceneAction, {scene_action, Kind::kChange});
}

}  // namespace corvalink::sim
