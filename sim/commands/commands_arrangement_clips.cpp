// Arrangement clip commands: copying a scene into the arrangement, and creating, moving,
// duplicating, deleting, muting, resizing and editing arrangement clips. A track's arrangement
// clips are numbered in order of start time.
#include <algorithm>

#include "sim/set/clip_edit.h"
#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/set/views.h"

namespace corvalink::sim {

namespace {

// Creates and edits the clips on the tracks' arrangement timelines. Most handlers resolve a track
// and clip index through clip_ref, then edit the clip in place or take it out. New, copied and
// moved clips go in through place_arrangement_clip, whose return value is the clip index sent back
// in the reply. Since removal and placement can renumber clips, an index obtained earlier must not
// be reused after them. Parameters are checked before the set is changed.
constexpr double kMaxSongTime = 1.0e6;  // beats
constexpr int kMaxCopyBars = 1024;

double song_position(const Params& p, std::string_view key, double def) {
  const double t = p.number(key, def);
  if (t < 0.0 || t > kMaxSongTime) throw CommandError(std::string(key) + " must be between 0 and 1000000 beats");
  return t;
}

Json copy_scene_to_arrangement(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  const int scene = p.integer(live_key::kSceneIndex, 0);
  // The result is dropped; the call is here so that a bad index fails before the loop uses it to
  // index the slots directly.
  set.scene(scene);
  const double start = p.has(live_key::kStartTime) ? song_position(p, live_key::kStartTime, 0.0) : set.song_time(ctx.now);
  const int bars = p.integer(live_key::kBars, 16);
  if (bars < 1 || bars > kMaxCopyBars) throw CommandError("bars must be between 1 and 1024");
  // A bar counts as `numerator` beats: the default 16 bars with a numerator of 4 make 64 beats.
  const double length = bars * static_cast<double>(set.numerator);
  const bool one = p.has(live_key::kTrackIndex);
  const int only = p.integer(live_key::kTrackIndex, 0);
  if (one) set.track(only);
  int created = 0;
  for (std::size_t i = 0; i < set.tracks.size(); ++i) {
    if (one && static_cast<int>(i) != only) continue;
    Track& t = set.tracks[i];
    const ClipSlot& s = t.slots[static_cast<std::size_t>(scene)];
    // A track with an empty slot in this scene keeps its arrangement as it is and is not counted
    // in "clips_created".
    if (!s.clip) continue;
    // `s` is const, so the session clip stays unchanged in its slot; the arrangement receives its
    // own clip, fitted to the copied length.
    place_arrangement_clip(t, ArrangementClip{start, fit_to_length(*s.clip, length)});
    ++created;
  }
  return JsonObject{{"scene_index", scene}, {"start_time", start}, {"length", length}, {"clips_created", created}};
}

// Holds indices, not a reference, because taking out or placing a clip shifts the others; valid
// only until that track's arrangement changes.
struct ClipRef {
  int track;
  int clip;
};

// The lookup's result is dropped: it is there to refuse bad indices, since take() uses them
// without a check.
ClipRef clip_ref(CommandContext& ctx, const Params& p) {
  ClipRef r{p.integer(live_key::kTrackIndex, 0), p.integer(live_key::kClipIndex, 0)};
  ctx.set.arrangement_clip(r.track, r.clip);
  return r;
}

// Needs a ClipRef from clip_ref. Clips after the one removed move down by one: after taking clip
// 1, the former clip 2 is clip 1.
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
  // The first of the position keys given; empty when the clip keeps its position.
  const std::string_view key = p.has(live_key::kStartTime) ? live_key::kStartTime
                               : p.has(live_key::kNewTime) ? live_key::kNewTime
                               : p.has(live_key::kTime)    ? live_key::kTime
                                                           : std::string_view();
  if (key.empty() && !p.has(live_key::kTargetTrackIndex)) throw CommandError("Missing parameter start_time");
  const int to_track = p.integer(live_key::kTargetTrackIndex, r.track);
  Track& dest = ctx.set.track(to_track);
  const bool midi = ctx.set.arrangement_clip(r.track, r.clip).clip.is_midi;
  // A MIDI clip needs a MIDI track and an audio clip a track that is not MIDI. Groups are tested
  // separately, because an audio clip bound for a group passes the first comparison.
  if (midi != (dest.kind == TrackKind::kMidi) || dest.kind == TrackKind::kGroup) {
    throw CommandError("The clip cannot move to track " + std::to_string(to_track));
  }
  // Settled while the clip is still in place: the old start is read from it, and a position out of
  // range is refused before anything is removed.
  const double start = key.empty() ? ctx.set.arrangement_clip(r.track, r.clip).start : song_position(p, key, 0.0);
  // From here the clip is held only by `a`, so a check that can throw belongs above this line, or
  // the clip would be lost.
  ArrangementClip a = take(ctx, r);
  a.start = start;
  const int index = place_arrangement_clip(ctx.set.tracks[static_cast<std::size_t>(to_track)], std::move(a));
  return JsonObject{{"track_index", to_track}, {"clip_index", index}, {"start_time", start}};
}

Json duplicate_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  ArrangementClip copy = ctx.set.arrangement_clip(r.track, r.clip);
  // By default the copy starts where the original ends: a clip at beat 8 that is 4 beats long is
  // repeated at 12. The default is evaluated before the assignment, so end() still refers to the
  // original start.
  copy.start = song_position(p, live_key::kStartTime, copy.end());
  // Saved for the reply, since `copy` is moved from on the next line.
  const double start = copy.start;
  const int index = place_arrangement_clip(ctx.set.tracks[static_cast<std::size_t>(r.track)], std::move(copy));
  return JsonObject{{"track_index", r.track}, {"clip_index", index}, {"start_time", start}};
}

Json delete_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  // Dropping the returned clip destroys it; the index in the reply is the one it had before.
  take(ctx, r);
  return JsonObject{{"deleted", true}, {"track_index", r.track}, {"clip_index", r.clip}};
}

Json mute_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  Clip& c = ctx.set.arrangement_clip(r.track, r.clip).clip;
  c.muted = p.flag(live_key::kMuted, !c.muted);
  return JsonObject{{"muted", c.muted}};
}

Json create_arrangement_clip(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  Track& t = ctx.set.track(track_index);
  if (t.kind != TrackKind::kMidi) throw CommandError("Arrangement clips can only be created on MIDI tracks");
  const double length = p.number(live_key::kLength, 4.0);
  if (!(length > 0.0) || length > kMaxSongTime) throw CommandError("Clip length must be positive");
  ArrangementClip a;
  a.start = song_position(p, live_key::kStartTime, ctx.set.song_time(ctx.now));
  a.clip.name = p.text(live_key::kName, "");
  a.clip.length = length;
  a.clip.loop_end = length;
  a.clip.color_index = t.color_index;
  // The notes are parsed before the clip is placed, so a list that fails to parse leaves the track
  // unchanged.
  if (p.has(live_key::kNotes)) a.clip.notes = parse_notes(p.raw(live_key::kNotes));
  const double start = a.start;
  const int index = place_arrangement_clip(t, std::move(a));
  return JsonObject{{"track_index", track_index}, {"clip_index", index}, {"start_time", start}, {"length", length}};
}

// New length in "length", or an "end_time".
Json resize_arrangement_clip(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  ArrangementClip& a = ctx.set.arrangement_clip(r.track, r.clip);
  // "end_time" wins over "length": an end of 12 for a clip starting at 8 gives 4 beats. An end at
  // or before the start gives zero or less and is refused below.
  const double length = p.has(live_key::kEndTime) ? p.number(live_key::kEndTime, 0.0) - a.start
                                                  : p.number(live_key::kLength, a.clip.length);
  if (!(length > 0.0) || length > kMaxSongTime) throw CommandError("Clip length must be positive");
  // The start does not move, so r.clip is still this clip's index in the reply.
  a.clip = fit_to_length(std::move(a.clip), length);
  return JsonObject{{"track_index", r.track}, {"clip_index", r.clip}, {"length", a.clip.length}, {"end_time", a.end()}};
}

Json set_arrangement_clip_notes(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  Clip& c = ctx.set.arrangement_clip(r.track, r.clip).clip;
  if (!c.is_midi) throw CommandError("Clip is not a MIDI clip");
  // Replaces the whole list, without merging. Parsing comes before the assignment, so a failure
  // keeps the old notes.
  c.notes = parse_notes(p.raw(live_key::kNotes));
  return JsonObject{{"note_count", static_cast<int>(c.notes.size())}};
}

Json set_arrangement_clip_audio(CommandContext& ctx, const Params& p) {
  const ClipRef r = clip_ref(ctx, p);
  apply_audio_settings(ctx.set.arrangement_clip(r.track, r.clip).clip, p.all());
  return arrangement_clip_detail(ctx.set, r.track, r.clip);
}

Json get_arrangement_clip_detail(CommandContext& ctx, const Params& p) {
  return arrangement_clip_detail(ctx.set, p.integer(live_key::kTrackIndex, 0), p.integer(live_key::kClipIndex, 0));
}

}  // namespace

// No handler here clears ctx.undoable, so each successful kChange call is an undo step of its own.
void add_arrangement_clip_commands(CommandTable& t) {
  add_command(t, live_cmd::kCopySceneToArrangement, {copy_scene_to_arrangement, Kind::kChange});
  add_command(t, live_cmd::kMoveArrangementClip, {move_arrangement_clip, Kind::kChange});
  add_command(t, live_cmd::kDuplicateArrangementClip, {duplicate_arrangement_clip, Kind::kChange});
  add_command(t, live_cmd::kDeleteArrangementClip, {delete_arrangement_clip, Kind::kChange});
  add_command(t, live_cmd::kMuteArrangementClip, {mute_arrangement_clip, Kind::kChange});
  add_command(t, live_cmd::kCreateArrangementClip, {create_arrangement_clip, Kind::kChange});
  add_command(t, live_cmd::kResizeArrangementClip, {resize_arrangement_clip, Kind::kChange});
  add_command(t, live_cmd::kSetArrangementClipNotes, {set_arrangement_clip_notes, Kind::kChange});
  add_command(t, live_cmd::kSetArrangementClipAudio, {set_arrangement_clip_audio, Kind::kChange});
  add_command(t, live_cmd::kGetArrangementClipDetail, {get_arrangement_clip_detail, Kind::kRead});
}

}  // namespace corvalink::sim
