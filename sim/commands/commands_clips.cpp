// Session clip commands: launch and stop, create, delete, rename, mute, double, duplicate,
// notes, and audio-clip settings.
#include "sim/set/clip_edit.h"
#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/set/views.h"

namespace corvalink::sim {

namespace {

constexpr double kMaxClipLength = 4096.0;  // beats

struct SlotRef {
  int track;
  int clip;
};

SlotRef slot_ref(const Params& p) { return {p.integer(live_key::kTrackIndex, 0), p.integer(live_key::kClipIndex, 0)}; }

// Firing a clip starts the transport and takes the track away from the arrangement; firing an
// empty slot stops the track, as its stop button does in Live. Launching is not undoable.
Json fire_clip(CommandContext& ctx, const Params& p) {
  ctx.undoable = false;
  const SlotRef r = slot_ref(p);
  ClipSlot& s = ctx.set.slot(r.track, r.clip);
  Track& t = ctx.set.tracks[static_cast<std::size_t>(r.track)];
  if (!s.clip) {
    t.playing_slot = -1;
    return JsonObject{{"fired", false}, {"track_index", r.track}, {"clip_index", r.clip}};
  }
  t.playing_slot = r.clip;
  t.arrangement_overridden = true;
  ctx.set.start(ctx.now);
  return JsonObject{{"fired", true}, {"track_index", r.track}, {"clip_index", r.clip}, {"name", s.clip->name}};
}

Json stop_clip(CommandContext& ctx, const Params& p) {
  ctx.undoable = false;
  const SlotRef r = slot_ref(p);
  ctx.set.slot(r.track, r.clip);
  Track& t = ctx.set.tracks[static_cast<std::size_t>(r.track)];
  if (t.playing_slot == r.clip) t.playing_slot = -1;
  return JsonObject{{"stopped", true}, {"track_index", r.track}, {"clip_index", r.clip}};
}

Json create_clip(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  ClipSlot& s = ctx.set.slot(r.track, r.clip);
  const Track& t = ctx.set.tracks[static_cast<std::size_t>(r.track)];
  if (t.kind != TrackKind::kMidi) throw CommandError("Clips can only be created on MIDI tracks");
  if (s.clip) throw CommandError("Clip slot " + std::to_string(r.clip) + " of track " + std::to_string(r.track) + " already has a clip");
  const double length = p.number(live_key::kLength, 4.0);
  if (!(length > 0.0) || length > kMaxClipLength) throw CommandError("Clip length must be between 0 and 4096 beats");
  Clip c;
  c.name = p.text(live_key::kName, "");
  c.length = length;
  c.loop_end = length;
  c.color_index = t.color_index;
  s.clip = std::move(c);
  return clip_slot_info(t, r.clip);
}

Json delete_clip(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  ctx.set.clip(r.track, r.clip);
  Track& t = ctx.set.tracks[static_cast<std::size_t>(r.track)];
  t.slots[static_cast<std::size_t>(r.clip)].clip.reset();
  if (t.playing_slot == r.clip) t.playing_slot = -1;
  return JsonObject{{"deleted", true}, {"track_index", r.track}, {"clip_index", r.clip}};
}

Json set_clip_name(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  Clip& c = ctx.set.clip(r.track, r.clip);
  c.name = p.text(live_key::kName, "");
  return JsonObject{{"name", c.name}};
}

// Without "muted" the clip's activator toggles.
Json mute_clip(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  Clip& c = ctx.set.clip(r.track, r.clip);
  c.muted = p.flag(live_key::kMuted, !c.muted);
  return JsonObject{{"muted", c.muted}};
}

Json double_clip(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  Clip& c = ctx.set.clip(r.track, r.clip);
  if (c.length * 2.0 > kMaxClipLength) throw CommandError("Clip is too long to double");
  extend_loop(c, c.length * 2.0);
  return JsonObject{{"length", c.length}, {"note_count", static_cast<int>(c.notes.size())}};
}

// Copies a clip to "target_track_index"/"target_clip_index" when given (replacing what is there),
// else into the next slot down, inserting a scene when that slot is taken, as Live does.
Json duplicate_clip(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  const Clip source = ctx.set.clip(r.track, r.clip);
  LiveSet& set = ctx.set;
  if (p.has(live_key::kTargetTrackIndex) || p.has(live_key::kTargetClipIndex)) {
    const SlotRef to{p.integer(live_key::kTargetTrackIndex, r.track), p.integer(live_key::kTargetClipIndex, r.clip)};
    ClipSlot& dest = set.slot(to.track, to.clip);
    const Track& dt = set.tracks[static_cast<std::size_t>(to.track)];
    const bool fits = source.is_midi ? dt.kind == TrackKind::kMidi : dt.kind == TrackKind::kAudio;
    if (!fits) throw CommandError(std::string(source.is_midi ? "A MIDI" : "An audio") + " clip cannot go on track " + std::to_string(to.track));
    dest.clip = source;
    return JsonObject{{"track_index", to.track}, {"clip_index", to.clip}};
  }
  const int next = r.clip + 1;
  Track& t = set.tracks[static_cast<std::size_t>(r.track)];
  if (next >= static_cast<int>(t.slots.size()) || t.slots[static_cast<std::size_t>(next)].clip) set.insert_scene(next, Scene{});
  set.tracks[static_cast<std::size_t>(r.track)].slots[static_cast<std::size_t>(next)].clip = source;
  return JsonObject{{"track_index", r.track}, {"clip_index", next}};
}

Json set_clip_notes(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  Clip& c = ctx.set.clip(r.track, r.clip);
  if (!c.is_midi) throw CommandError("Clip is not a MIDI clip");
  c.notes = parse_notes(p.raw(live_key::kNotes));
  return JsonObject{{"note_count", static_cast<int>(c.notes.size())}};
}

Json set_session_clip_audio(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  Clip& c = ctx.set.clip(r.track, r.clip);
  apply_audio_settings(c, p.all());
  return clip_detail(c, r.track, r.clip);
}

Json get_clip_notes(CommandContext& ctx, const Params& p) {
  const SlotRef r = slot_ref(p);
  return clip_detail(ctx.set.clip(r.track, r.clip), r.track, r.clip);
}

}  // namespace

void add_clip_commands(CommandTable& t) {
  add_command(t, live_cmd::kFireClip, {fire_clip, Kind::kChange});
  add_command(t, live_cmd::kStopClip, {stop_clip, Kind::kChange});
  add_command(t, live_cmd::kCreateClip, {create_clip, Kind::kChange});
  add_command(t, live_cmd::kDeleteClip, {delete_clip, Kind::kChange});
  add_command(t, live_cmd::kSetClipName, {set_clip_name, Kind::kChange});
  add_command(t, live_cmd::kMuteClip, {mute_clip, Kind::kChange});
  add_command(t, live_cmd::kDoubleClip, {double_clip, Kind::kChange});
  add_command(t, live_cmd::kDuplicateClip, {duplicate_clip, Kind::kChange});
  add_command(t, live_cmd::kSetClipNotes, {set_clip_notes, Kind::kChange});
  add_command(t, live_cmd::kSetSessionClipAudio, {set_session_clip_audio, Kind::kChange});
  add_command(t, live_cmd::kGetClipNotes, {get_clip_notes, Kind::kRead});
}

}  // namespace corvalink::sim
