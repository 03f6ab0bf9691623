// Arrangement clip commands: copying a scene into the arrangement, and creating, moving,
// duplicating, deleting, muting, resizing and editing arrangement clips. A track's arrangement
// clips are numbered in order of start time.
#include <algorithm>

#include "sim/clip_edit.h"
#include "sim/command_error.h"
#include "sim/command_table.h"
#include "sim/views.h"

namespace corvalink::sim {

namespace {

constexpr double kMaxSongTime = 1.0e6;  // beats
constexpr int kMaxCopyBars = 1024;

double song_position(const Params& p, const char* key, double def) {
  const double t = p.number(key, def);
  if (t < 0.0 || t > kMaxSongTime) throw CommandError(std::string(key) + " must be between 0 and 1000000 beats");
  return t;
}

Json copy_scene_to_arrangement(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  const int scene = p.integer("scene_index", 0);
  set.scene(scene);
  const double start = p.has("start_time") ? song_position(p, "start_time", 0.0) : set.song_time(ctx.now);
  const int bars = p.integer("bars", 16);
  if (bars < 1 || bars > kMaxCopyBars) throw CommandError("bars must be between 1 and 1024");
  const double length = bars * static_cast<double>(set.numerator);
  const bool one = p.has("track_index");
  const int only = p.integer("track_index", 0);
  if (one) set.track(only);
  int created = 0;
  for (std::size_t i = 0; i < set.tracks.size(); ++i) {
    if (one && static_cast<int>(i) != only) continue;
    Track& t = set.tracks[i];
    const ClipSlot& s = t.slots[static_cast<std::size_t>(scene)];
    if (!s.clip) continue;
    place_arrangement_clip(t, ArrangementClip{start, fit_to_length(*s.clip, length)});
    ++created;
  }
  return JsonObject{{"scene_index", scene}, {"start_time", start}, {"length", length}, {"clips_created", created}};
}

struct ClipRef {
  int track;
  int clip;
};

ClipRef clip_ref(CommandContext& ctx, const Params& p) {
  ClipRef r{p.integer("track_index", 0), p.integer("clip_index", 0)};
  ctx.set.arrangement_clip(r.track, r.clip);
  return r;
}

ArrangementClip take(CommandContext& ctx, ClipRef r) {
  auto& clips = ctx.set.tracks[static_cast<std::size_t>(r.track)].arrangement;
  ArrangementClip a = std::move(clips[static_cast<std::size_t>(r.clip)]);
  clips.erase(clips.begin() + r.clip);
  return a;
}

// New position in "start_time" (or "new_time" / "time"); "target_track_index" moves it to
// another track of the same kind.
Json move_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  const char* key = p.has("start_time") ? "start_time" : p.has("new_time") ? "new_time" : p.has("time") ? "time" : nullptr;
  if (!key && !p.has("target_track_index")) throw CommandError("Missing parameter start_time");
  const int to_track = p.integer("target_track_index", r.track);
  Track& dest = ctx.set.track(to_track);
  const bool midi = ctx.set.arrangement_clip(r.track, r.clip).clip.is_midi;
  if (midi != (dest.kind == TrackKind::kMidi) || dest.kind == TrackKind::kGroup) {
    throw CommandError("The clip cannot move to track " + std::to_string(to_track));
  }
  const double start = key ? song_position(p, key, 0.0) : ctx.set.arrangement_clip(r.track, r.clip).start;
  ArrangementClip a = take(ctx, r);
  a.start = start;
  const int index = place_arrangement_clip(ctx.set.tracks[static_cast<std::size_t>(to_track)], std::move(a));
  return JsonObject{{"track_index", to_track}, {"clip_index", index}, {"start_time", start}};
}

Json duplicate_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  ArrangementClip copy = ctx.set.arrangement_clip(r.track, r.clip);
  copy.start = song_position(p, "start_time", copy.end());
  const double start = copy.start;
  const int index = place_arrangement_clip(ctx.set.tracks[static_cast<std::size_t>(r.track)], std::move(copy));
  return JsonObject{{"track_index", r.track}, {"clip_index", index}, {"start_time", start}};
}

Json delete_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  take(ctx, r);
  return JsonObject{{"deleted", true}, {"track_index", r.track}, {"clip_index", r.clip}};
}

Json mute_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  Clip& c = ctx.set.arrangement_clip(r.track, r.clip).clip;
  c.muted = p.flag("muted", !c.muted);
  return JsonObject{{"muted", c.muted}};
}

Json create_arrangement_clip(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer("track_index", 0);
  Track& t = ctx.set.track(track_index);
  if (t.kind != TrackKind::kMidi) throw CommandError("Arrangement clips can only be created on MIDI tracks");
  const double length = p.number("length", 4.0);
  if (!(length > 0.0) || length > kMaxSongTime) throw CommandError("Clip length must be positive");
  ArrangementClip a;
  a.start = song_position(p, "start_time", ctx.set.song_time(ctx.now));
  a.clip.name = p.text("name", "");
  a.clip.length = length;
  a.clip.loop_end = length;
  a.clip.color_index = t.color_index;
  if (p.has("notes")) a.clip.notes = parse_notes(p.raw("notes"));
  const double start = a.start;
  const int index = place_arrangement_clip(t, std::move(a));
  return JsonObject{{"track_index", track_index}, {"clip_index", index}, {"start_time", start}, {"length", length}};
}

// New length in "length", or an "end_time".
Json resize_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  ArrangementClip& a = ctx.set.arrangement_clip(r.track, r.clip);
  const double length = p.has("end_time") ? p.number("end_time", 0.0) - a.start : p.number("length", a.clip.length);
  if (!(length > 0.0) || length > kMaxSongTime) throw CommandError("Clip length must be positive");
  a.clip = fit_to_length(std::move(a.clip), length);
  return JsonObject{{"track_index", r.track}, {"clip_index", r.clip}, {"length", a.clip.length}, {"end_time", a.end()}};
}

Json set_arrangement_clip_notes(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  Clip& c = ctx.set.arrangement_clip(r.track, r.clip).clip;
  if (!c.is_midi) throw CommandError("Clip is not a MIDI clip");
  c.notes = parse_notes(p.raw("notes"));
  return JsonObject{{"note_count", static_cast<int>(c.notes.size())}};
}

Json set_arrangement_clip_audio(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  apply_audio_settings(ctx.set.arrangement_clip(r.track, r.clip).clip, p.all());
  return arrangement_clip_detail(ctx.set, r.track, r.clip);
}

Json get_arrangement_clip_detail(CommandContext& ctx, const Params& p) {
  return arrangement_clip_detail(ctx.set, p.integer("track_index", 0), p.integer("clip_index", 0));
}

}  // namespace

void add_arrangement_clip_commands(CommandTable& t) {
  t["copy_scene_to_arrangement"] = {copy_scene_to_arrangement, Kind::kChange};
  t["move_arrangement_clip"] = {move_arrangement_clip, Kind::kChange};
  t["duplicate_arrangement_clip"] = {duplicate_arrangement_clip, Kind::kChange};
  t["delete_arrangement_clip"] = {delete_arrangement_clip, Kind::kChange};
  t["mute_arrangement_clip"] = {mute_arrangement_clip, Kind::kChange};
  t["create_arrangement_clip"] = {create_arrangement_clip, Kind::kChange};
  t["resize_arrangement_clip"] = {resize_arrangement_clip, Kind::kChange};
  t["set_arrangement_clip_notes"] = {set_arrangement_clip_notes, Kind::kChange};
  t["set_arrangement_clip_audio"] = {set_arrangement_clip_audio, Kind::kChange};
  t["get_arrangement_clip_detail"] = {get_arrangement_clip_detail, Kind::kRead};
}

}  // namespace corvalink::sim
