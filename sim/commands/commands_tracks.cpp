// Track commands: track info, creation, duplication, deletion, mixer controls, name, colour,
// fold and selection.
#include <algorithm>

#include "live/volume_curve.h"
#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/set/palette.h"
#include "sim/set/views.h"

namespace corvalink::sim {

namespace {

Track& target(CommandContext& ctx, const Params& p) { return ctx.set.track(p.integer(live_key::kTrackIndex, 0)); }

Json get_track_info(CommandContext& ctx, const Params& p) { return track_info(ctx.set, p.integer(live_key::kTrackIndex, 0)); }

// Live names a new track after its position and kind ("3-MIDI", "4-Audio").
Json create_track(CommandContext& ctx, const Params& p, TrackKind kind) {
  LiveSet& set = ctx.set;
  const int count = static_cast<int>(set.tracks.size());
  const int index = p.integer(live_key::kIndex, -1);
  if (index < -1 || index > count) throw CommandError("Track index " + std::to_string(index) + " out of range");
  const int at = index == -1 ? count : index;
  Track t;
  t.kind = kind;
  t.name = std::to_string(at + 1) + (kind == TrackKind::kAudio ? "-Audio" : "-MIDI");
  t.color_index = at % kPaletteSize;
  t.sends.assign(set.returns.size(), 0.0);
  t.slots.resize(set.scenes.size());
  for (Track& other : set.tracks) {
    if (other.group_index >= at) ++other.group_index;
  }
  set.tracks.insert(set.tracks.begin() + at, std::move(t));
  set.selected_track = at;
  return JsonObject{{"track_index", at}, {"name", set.tracks[static_cast<std::size_t>(at)].name}};
}

Json create_midi_track(CommandContext& ctx, const Params& p) { return create_track(ctx, p, TrackKind::kMidi); }
Json create_audio_track(CommandContext& ctx, const Params& p) { return create_track(ctx, p, TrackKind::kAudio); }

Json create_return_track(CommandContext& ctx, const Params&) {
  LiveSet& set = ctx.set;
  const int n = static_cast<int>(set.returns.size());
  if (n >= kMaxReturnTracks) throw CommandError("A set can have at most 12 return tracks");
  Track r;
  r.name = std::string(1, static_cast<char>('A' + n)) + "-Return";
  set.add_return(std::move(r));
  return JsonObject{{"return_index", n}, {"name", set.returns.back().name}};
}

Json duplicate_track(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  const int index = p.integer(live_key::kTrackIndex, 0);
  Track copy = set.track(index);
  if (copy.kind == TrackKind::kGroup) throw CommandError("Duplicating group tracks is not supported");
  copy.playing_slot = -1;
  copy.arm = false;  // Live does not arm the copy
  for (Track& other : set.tracks) {
    if (other.group_index > index) ++other.group_index;
  }
  set.tracks.insert(set.tracks.begin() + index + 1, std::move(copy));
  set.selected_track = index + 1;
  return JsonObject{{"track_index", index + 1}, {"name", set.tracks[static_cast<std::size_t>(index + 1)].name}};
}

Json delete_track(CommandContext& ctx, const Params& p) {
  LiveSet& set = ctx.set;
  const int index = p.integer(live_key::kTrackIndex, 0);
  const Track& t = set.track(index);
  if (set.tracks.size() == 1) throw CommandError("Cannot delete the only track of a set");
  const bool group = t.kind == TrackKind::kGroup;
  for (Track& other : set.tracks) {
    if (other.group_index == index) other.group_index = group ? -1 : other.group_index;
    if (other.group_index > index) --other.group_index;
  }
  set.tracks.erase(set.tracks.begin() + index);
  set.selected_track = std::min(set.selected_track, static_cast<int>(set.tracks.size()) - 1);
  return JsonObject{{"deleted", index}, {"track_count", static_cast<int>(set.tracks.size())}};
}

// Mixer automation in a playing set is overridden when the user moves its control.
void note_override(CommandContext& ctx, const Track& t, const std::string& target_key) {
  for (const ClipSlot& s : t.slots) {
    if (s.clip && s.clip->envelopes.count(target_key)) ctx.set.automation_overridden = true;
  }
}

Json set_track_volume(CommandContext& ctx, const Params& p) {
  Track& t = target(ctx, p);
  t.volume = std::clamp(p.number(live_key::kVolume, t.volume), 0.0, 1.0);
  note_override(ctx, t, "volume");
  return JsonObject{{"volume", t.volume}, {"volume_db", corvalink::volume_to_db(t.volume)}};
}

Json set_track_pan(CommandContext& ctx, const Params& p) {
  Track& t = target(ctx, p);
  t.pan = std::clamp(p.number(live_key::kPan, t.pan), -1.0, 1.0);
  note_override(ctx, t, "pan");
  return JsonObject{{"panning", t.pan}};
}

Json set_track_send(CommandContext& ctx, const Params& p) {
  Track& t = target(ctx, p);
  const int send = p.integer(live_key::kSendIndex, 0);
  if (send < 0 || static_cast<std::size_t>(send) >= t.sends.size()) {
    throw CommandError("Send index " + std::to_string(send) + " out of range");
  }
  double& v = t.sends[static_cast<std::size_t>(send)];
  v = std::clamp(p.number(live_key::kValue, v), 0.0, 1.0);
  note_override(ctx, t, "send:" + std::to_string(send));
  return JsonObject{{"send_index", send}, {"value", v}};
}

Json set_track_mute(CommandContext& ctx, const Params& p) {
  Track& t = target(ctx, p);
  t.mute = p.flag(live_key::kMute, !t.mute);
  return JsonObject{{"mute", t.mute}};
}

Json set_track_solo(CommandContext& ctx, const Params& p) {
  Track& t = target(ctx, p);
  t.solo = p.flag(live_key::kSolo, !t.solo);
  return JsonObject{{"solo", t.solo}};
}

Json set_track_arm(CommandContext& ctx, const Params& p) {
  const int index = p.integer(live_key::kTrackIndex, 0);
  Track& t = ctx.set.track(index);
  const bool arm = p.flag(live_key::kArm, !t.arm);
  if (arm && !t.can_be_armed()) throw CommandError("Track " + std::to_string(index) + " cannot be armed");
  t.arm = arm;
  return JsonObject{{"arm", t.arm}};
}

Json set_track_name(CommandContext& ctx, const Params& p) {
  Track& t = target(ctx, p);
  t.name = p.text(live_key::kName, "");
  return JsonObject{{"name", t.name}};
}

Json set_track_color(CommandContext& ctx, const Params& p) {
  Track& t = target(ctx, p);
  const int color = p.integer(live_key::kColorIndex, 0);
  if (color < 0 || color >= kPaletteSize) throw CommandError("Color index " + std::to_string(color) + " out of range");
  t.color_index = color;
  return JsonObject{{"color_index", color}, {"color", palette_rgb(color)}};
}

Json set_track_fold(CommandContext& ctx, const Params& p) {
  const int index = p.integer(live_key::kTrackIndex, 0);
  Track& t = ctx.set.track(index);
  if (t.kind != TrackKind::kGroup) throw CommandError("Track " + std::to_string(index) + " is not a group track");
  t.fold = p.flag(live_key::kFold, !t.fold);
  return JsonObject{{"fold_state", t.fold}};
}

// Selection is where the user is looking, not an edit: no undo step.
Json select_track(CommandContext& ctx, const Params& p) {
  ctx.undoable = false;
  const int index = p.integer(live_key::kTrackIndex, 0);
  ctx.set.track(index);
  ctx.set.selected_track = index;
  return JsonObject{{"selected_track", index}};
}

}  // namespace

void add_track_commands(CommandTable& t) {
  add_command(t, live_cmd::kGetTrackInfo, {get_track_info, Kind::kRead});
  add_command(t, live_cmd::kCreateMidiTrack, {create_midi_track, Kind::kChange});
  add_command(t, live_cmd::kCreateAudioTrack, {create_audio_track, Kind::kChange});
  add_command(t, live_cmd::kCreateReturnTrack, {create_return_track, Kind::kChange});
  add_command(t, live_cmd::kDuplicateTrack, {duplicate_track, Kind::kChange});
  add_command(t, live_cmd::kDeleteTrack, {delete_track, Kind::kChange});
  add_command(t, live_cmd::kSetTrackVolume, {set_track_volume, Kind::kMove});
  add_command(t, live_cmd::kSetTrackPan, {set_track_pan, Kind::kMove});
  add_command(t, live_cmd::kSetTrackSend, {set_track_send, Kind::kMove});
  add_command(t, live_cmd::kSetTrackMute, {set_track_mute, Kind::kChange});
  add_command(t, live_cmd::kSetTrackSolo, {set_track_solo, Kind::kChange});
  add_command(t, live_cmd::kSetTrackArm, {set_track_arm, Kind::kChange});
  add_command(t, live_cmd::kSetTrackName, {set_track_name, Kind::kChange});
  add_command(t, live_cmd::kSetTrackColor, {set_track_color, Kind::kChange});
  add_command(t, live_cmd::kSetTrackFold, {set_track_fold, Kind::kChange});
  add_command(t, live_cmd::kSelectTrack, {select_track, Kind::kChange});
}

}  // namespace corvalink::sim
