// Model → JSON. Member names follow what the bridge reads ("track_count", "tempo",
// "is_playing", "current_song_time", the track members of the set snapshot, "parameters" with
// "index","name","value","min","max", "cue_points", "has_clip", "is_midi_clip", "file_path").
#include "sim/set/views.h"

#include <cstdio>

#include "live/volume_curve.h"
#include "sim/set/clip_edit.h"
#include "sim/set/palette.h"

namespace corvalink::sim {

std::string format_db(double volume) {
  if (volume <= corvalink::kSilentVolume) return "-inf dB";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f dB", corvalink::volume_to_db(volume));
  return buf;
}

namespace {

const char* track_type(TrackKind k) {
  switch (k) {
    case TrackKind::kMidi: return "midi";
    case TrackKind::kAudio: return "audio";
    case TrackKind::kGroup: return "group";
    case TrackKind::kReturn: return "return";
    case TrackKind::kMaster: return "master";
  }
  return "midi";
}

Json sends_json(const LiveSet& set, const Track& t) {
  Json sends = Json::array();
  for (std::size_t i = 0; i < t.sends.size(); ++i) {
    const std::string name = i < set.returns.size() ? set.returns[i].name : "";
    sends.push_back(JsonObject{{"index", static_cast<int>(i)}, {"name", name}, {"value", t.sends[i]}});
  }
  return sends;
}

Json pads_json(const Device& d) {
  Json pads = Json::array();
  for (const DrumPad& p : d.pads) {
    pads.push_back(JsonObject{{"note", p.note}, {"name", p.name}, {"is_empty", p.chain.empty()}});
  }
  return pads;
}

Json parameter_json(const Parameter& p, int index) {
  return JsonObject{{"index", index}, {"name", p.name}, {"value", p.value}, {"min", p.min}, {"max", p.max},
                    {"is_quantized", p.quantized}};
}

Json mixer_summary(const LiveSet& set, const Track& t, int index) {
  return JsonObject{{"index", index}, {"name", t.name}, {"volume", t.volume}, {"volume_db", corvalink::volume_to_db(t.volume)},
                    {"panning", t.pan}, {"mute", t.mute}, {"solo", t.solo}, {"color", palette_rgb(t.color_index)},
                    {"color_index", t.color_index}, {"sends", sends_json(set, t)}};
}

}  // namespace

Json scene_list(const LiveSet& set) {
  Json scenes = Json::array();
  for (std::size_t i = 0; i < set.scenes.size(); ++i) {
    scenes.push_back(JsonObject{{"index", static_cast<int>(i)}, {"name", set.scenes[i].name},
                                {"color", palette_rgb(set.scenes[i].color_index)}, {"color_index", set.scenes[i].color_index}});
  }
  return scenes;
}

Json session_info(const LiveSet& set, double now, UndoState undo) {
  Json returns = Json::array();
  for (std::size_t i = 0; i < set.returns.size(); ++i) returns.push_back(mixer_summary(set, set.returns[i], static_cast<int>(i)));
  return JsonObject{{"set_name", set.name},
                    {"tempo", set.tempo},
                    {"is_playing", set.transport.playing},
                    {"current_song_time", set.song_time(now)},
                    {"track_count", static_cast<int>(set.tracks.size())},
                    {"return_track_count", static_cast<int>(set.returns.size())},
                    {"scene_count", static_cast<int>(set.scenes.size())},
                    {"signature_numerator", set.numerator},
                    {"signature_denominator", set.denominator},
                    {"metronome", set.metronome},
                    {"record_mode", set.record_mode},
                    {"loop", set.loop},
                    {"loop_start", set.loop_start},
                    {"loop_length", set.loop_length},
                    {"song_length", set.song_length()},
                    {"selected_track", set.selected_track},
                    {"selected_scene", set.selected_scene},
                    {"can_undo", undo.can_undo},
                    {"can_redo", undo.can_redo},
                    {"master_volume", set.master.volume},
                    {"master_panning", set.master.pan},
                    {"return_tracks", returns},
                    {"scenes", scene_list(set)}};
}

Json device_summary(const Device& d, int index) {
  Json j = JsonObject{{"index", index},
                      {"name", d.name},
                      {"class_name", d.class_name},
                      {"type", d.type},
                      {"is_active", d.is_on()},
                      {"can_have_chains", d.is_rack},
                      {"can_have_drum_pads", d.has_drum_pads},
                      {"parameter_count", static_cast<int>(d.parameters.size())}};
  if (d.is_rack) {
    j["variation_count"] = static_cast<int>(d.variations.size());
    j["selected_variation_index"] = d.selected_variation;
  }
  if (d.has_drum_pads) j["drum_pads"] = pads_json(d);
  return j;
}

Json clip_slot_info(const Track& t, int index) {
  const ClipSlot& s = t.slots[static_cast<std::size_t>(index)];
  Json j = JsonObject{{"index", index}, {"has_clip", s.clip.has_value()}, {"has_stop_button", true},
                      {"is_playing", t.playing_slot == index && s.clip.has_value()}, {"is_triggered", false},
                      {"is_recording", false}};
  if (!s.clip) return j;
  const Clip& c = *s.clip;
  j["name"] = c.name;
  j["length"] = c.length;
  j["color"] = palette_rgb(c.color_index);
  j["color_index"] = c.color_index;
  j["is_midi_clip"] = c.is_midi;
  j["is_audio_clip"] = !c.is_midi;
  j["muted"] = c.muted;
  return j;
}

Json track_info(const LiveSet& set, int index) {
  const Track& t = set.track(index);
  Json devices = Json::array();
  for (std::size_t i = 0; i < t.devices.size(); ++i) devices.push_back(device_summary(t.devices[i], static_cast<int>(i)));
  Json slots = Json::array();
  for (std::size_t i = 0; i < t.slots.size(); ++i) slots.push_back(clip_slot_info(t, static_cast<int>(i)));
  Json j = JsonObject{{"index", index},
                      {"name", t.name},
                      {"type", track_type(t.kind)},
                      {"is_midi_track", t.kind == TrackKind::kMidi},
                      {"is_audio_track", t.kind == TrackKind::kAudio},
                      {"volume", t.volume},
                      {"volume_db", corvalink::volume_to_db(t.volume)},
                      {"volume_str", format_db(t.volume)},
                      {"panning", t.pan},
                      {"sends", sends_json(set, t)},
                      {"mute", t.mute},
                      {"solo", t.solo},
                      {"arm", t.arm},
                      {"can_be_armed", t.can_be_armed()},
                      {"color", palette_rgb(t.color_index)},
                      {"color_index", t.color_index},
                      {"is_group", t.kind == TrackKind::kGroup},
                      {"fold_state", t.fold},
                      {"is_grouped", t.group_index >= 0},
                      {"is_selected", set.selected_track == index},
                      {"playing_slot_index", t.playing_slot},
                      {"back_to_arranger", t.arrangement_overridden},
                      {"devices", devices},
                      {"clip_slots", slots}};
  if (t.group_index >= 0) j["group_track_index"] = t.group_index;
  return j;
}

Json device_parameters(const LiveSet& set, int track_index, int device_index) {
  const Track& t = set.track(track_index);
  const Device& d = set.device(track_index, device_index);
  Json params = Json::array();
  for (std::size_t i = 0; i < d.parameters.size(); ++i) params.push_back(parameter_json(d.parameters[i], static_cast<int>(i)));
  Json j = device_summary(d, device_index);
  j["track_index"] = track_index;
  j["track_name"] = t.name;
  j["device_index"] = device_index;
  j["device_name"] = d.name;
  j["parameters"] = std::move(params);
  return j;
}

Json clip_detail(const Clip& c, int track_index, int clip_index) {
  Json j = JsonObject{{"track_index", track_index}, {"clip_index", clip_index}, {"name", c.name},
                      {"length", c.length},         {"color", palette_rgb(c.color_index)}, {"color_index", c.color_index},
                      {"muted", c.muted},           {"looping", c.looping},      {"loop_start", c.loop_start},
                      {"loop_end", c.loop_end},     {"is_midi_clip", c.is_midi}, {"is_audio_clip", !c.is_midi},
                      {"notes", notes_json(c.notes)}};
  Json envelopes = Json::array();
  for (const auto& [target, values] : c.envelopes) envelopes.push_back(target);
  j["envelopes"] = std::move(envelopes);
  if (c.is_midi) return j;
  j["file_path"] = c.file_path;
  j["gain"] = c.gain;
  j["pitch_coarse"] = c.pitch_coarse;
  j["pitch_fine"] = c.pitch_fine;
  j["warping"] = c.warping;
  j["warp_mode"] = c.warp_mode;
  return j;
}

Json cue_points(const LiveSet& set) {
  Json cues = Json::array();
  for (std::size_t i = 0; i < set.cues.size(); ++i) {
    cues.push_back(JsonObject{{"index", static_cast<int>(i)}, {"name", set.cues[i].name}, {"time", set.cues[i].time}});
  }
  return cues;
}

Json arrangement_info(const LiveSet& set, double now) {
  Json tracks = Json::array();
  for (std::size_t i = 0; i < set.tracks.size(); ++i) {
    const Track& t = set.tracks[i];
    Json clips = Json::array();
    for (std::size_t k = 0; k < t.arrangement.size(); ++k) {
      const ArrangementClip& a = t.arrangement[k];
      clips.push_back(JsonObject{{"index", static_cast<int>(k)}, {"name", a.clip.name}, {"start_time", a.start},
                                 {"end_time", a.end()}, {"length", a.clip.length}, {"muted", a.clip.muted},
                                 {"is_audio_clip", !a.clip.is_midi}, {"color", palette_rgb(a.clip.color_index)}});
    }
    tracks.push_back(JsonObject{{"index", static_cast<int>(i)}, {"name", t.name}, {"arm", t.arm},
                                {"back_to_arranger", t.arrangement_overridden}, {"clips", clips}});
  }
  bool overridden = false;
  for (const Track& t : set.tracks) overridden = overridden || t.arrangement_overridden;
  return JsonObject{{"cue_points", cue_points(set)},
                    {"song_length", set.song_length()},
                    {"current_song_time", set.song_time(now)},
                    {"is_playing", set.transport.playing},
                    {"signature_numerator", set.numerator},
                    {"signature_denominator", set.denominator},
                    {"tempo", set.tempo},
                    {"loop", set.loop},
                    {"loop_start", set.loop_start},
                    {"loop_length", set.loop_length},
                    {"metronome", set.metronome},
                    {"record_mode", set.record_mode},
                    {"back_to_arranger", overridden},
                    {"selected_track", set.selected_track},
                    {"tracks", tracks}};
}

Json arrangement_clip_detail(const LiveSet& set, int track_index, int clip_index) {
  const ArrangementClip& a = set.arrangement_clip(track_index, clip_index);
  Json j = clip_detail(a.clip, track_index, clip_index);
  j["start_time"] = a.start;
  j["end_time"] = a.end();
  return j;
}

}  // namespace corvalink::sim
