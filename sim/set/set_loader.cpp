// JSON description → LiveSet: each member read with the command param rules, so a bad file is
// reported the same way as a bad command.
#include "sim/set/set_loader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "sim/set/clip_edit.h"
#include "sim/commands/command_error.h"
#include "sim/data/device_catalog.h"
#include "sim/commands/params.h"
#include "sim/data/wav.h"

namespace corvalink::sim {

namespace {

// Builds a LiveSet from a JSON description in one pass, reading defaults, limits and references
// between parts as it goes. load_set drives the work: it reads the tempo and scenes, then the
// returns, then the tracks, and load_track in turn calls load_device and load_clip. Later steps
// repair or check what a single track cannot know, such as the number of scenes, the number of
// sends and whether a group index names a group track. A refusal goes through bad(), which throws,
// so the caller gets either a complete set or a CommandError. One serial counter runs through the
// whole load and spreads the pitches of generated samples.
constexpr int kDefaultScenes = 8;
constexpr int kMaxScenes = 1000;
constexpr int kMaxTracks = 4096;
constexpr double kBaseFrequency = 110.0;  // Hz, of the first generated sample

// Marked noreturn so that checks can call it in the middle of a function and code after them may
// rely on the condition; kind_of also ends in it without returning a value.
[[noreturn]] void bad(const std::string& what) { throw CommandError("Set description: " + what); }

// A null member reads as an empty list, while any other non-array refuses the set. The empty array
// is static because the function returns a reference, which must outlive the call.
const JsonArray& array_member(const Json& d, const char* key) {
  static const JsonArray empty;
  const Json& v = d.at(key);
  if (v.is_null()) return empty;
  if (!v.is_array()) bad(std::string(key) + " must be an array");
  return v.get_array();
}

// A bare string takes the catalogue device as it is. An object starts from the catalogue device of
// that name and overrides parts of it. Parameters must be settled before variations, which use
// their count, ranges and values.
Device load_device(const Json& d) {
  if (d.is_string()) return make_device(d.as_string());
  if (!d.is_object()) bad("a device must be a name or an object");
  const Params p(d);
  Device dev = make_device(p.text("name", "Device"));
  dev.class_name = p.text("class_name", dev.class_name);
  dev.parameters[0].value = p.flag("on", true) ? 1.0 : 0.0;
  dev.read_error = p.text("read_error", "");
  const Json& values = d.at("parameters");
  // The object form changes existing parameters by name. An unknown name is refused, and a value
  // outside the range is clamped rather than refused.
  if (values.is_object()) {
    for (const auto& [name, value] : values.get_object()) {
      const std::string wanted = name.str();  // a structured binding cannot be captured before C++20 in clang 14
      auto it = std::find_if(dev.parameters.begin(), dev.parameters.end(), [&](const Parameter& q) { return q.name == wanted; });
      if (it == dev.parameters.end()) bad("device " + dev.name + " has no parameter " + wanted);
      it->value = std::clamp(value.as_number(it->value), it->min, it->max);
    }
  } else if (values.is_array()) {
    // The array form replaces the parameter list but keeps element 0, the on/off switch set above,
    // because is_on() and the macro numbering depend on it being first.
    dev.parameters.resize(1);
    for (const Json& q : values.get_array()) {
      const Params qp(q);
      Parameter param{qp.text("name", "Parameter"), qp.number("value", 0.0), qp.number("min", 0.0), qp.number("max", 1.0),
                      qp.flag("is_quantized", false)};
      // Checked before the clamp below, since std::clamp is undefined when the upper bound is less
      // than the lower one.
      if (param.max < param.min) bad("parameter " + param.name + " has max below min");
      param.value = std::clamp(param.value, param.min, param.max);
      dev.parameters.push_back(param);
    }
  }
  for (const Json& pad : array_member(d, "pads")) {
    const Params pp(pad);
    const int note = pp.integer("note", -1);
    if (note < 0 || note >= kMidiNotes) bad("pad note out of range");
    const std::string name = pp.text("name", "");
    // The chain falls back to the name, so a pad given only a name counts as loaded. An explicit
    // empty "chain" describes a pad that is renamed but holds nothing.
    dev.pads.push_back({note, name, pp.text("chain", name)});
    dev.has_drum_pads = true;
  }
  // drum_pad() finds pads by binary search on the note, so the file's order cannot be kept.
  std::sort(dev.pads.begin(), dev.pads.end(), [](const DrumPad& a, const DrumPad& b) { return a.note < b.note; });
  for (const Json& v : array_member(d, "variations")) {
    if (!dev.is_rack) bad("device " + dev.name + " is not a rack and has no variations");
    std::vector<double> macros;
    for (std::size_t i = 1; i < dev.parameters.size(); ++i) {
      // Element i - 1 belongs to parameter i, because the on/off switch is not a macro. A short
      // list is filled from the current values: with parameters 0 to 8, the variation [0.5] sets
      // macro 1 to 0.5 and leaves macros 2 to 8 at what the device has now.
      const Json& x = i - 1 < v.size() && v.is_array() ? v.get_array()[i - 1] : Json();
      macros.push_back(std::clamp(x.as_number(dev.parameters[i].value), dev.parameters[i].min, dev.parameters[i].max));
    }
    dev.variations.push_back(std::move(macros));
  }
  // The first variation is selected by default, or -1 when there are none. With two variations, 1
  // is accepted and 2 is refused.
  dev.selected_variation = p.integer("selected_variation", dev.variations.empty() ? -1 : 0);
  if (dev.selected_variation >= static_cast<int>(dev.variations.size())) bad("selected_variation out of range");
  return dev;
}

std::string wav_format_list() {
  std::string names;
  for (const NamedWavFormat& f : wav_formats()) names += (names.empty() ? "" : ", ") + std::string(f.name);
  return names;
}

// The name is read early because the later errors quote it. `tempo` turns beats into seconds for a
// generated sample, and `serial` only matters when no frequency is given.
Clip load_clip(const Json& c, bool midi, int serial, double tempo, SampleFolder& samples) {
  const Params p(c);
  Clip clip;
  clip.is_midi = midi;
  clip.name = p.text("name", midi ? "MIDI Clip" : "Audio Clip");
  clip.length = p.number("length", 4.0);
  // Written as a negated comparison so that a NaN length would be refused too.
  if (!(clip.length > 0.0)) bad("clip " + clip.name + " has no length");
  // The Clip default loop end is 4 beats, which would not fit a clip of another length.
  clip.loop_end = clip.length;
  clip.color_index = std::clamp(p.integer("color_index", 0), 0, kPaletteSize - 1);
  clip.muted = p.flag("muted", false);
  if (midi && c.at("notes").is_array()) clip.notes = parse_notes(c.at("notes"));
  if (!midi) {
    clip.file_path = p.text("file_path", "");
    if (clip.file_path.empty()) {
      // Successive serials climb by semitones over two octaves and then repeat: 0 gives 110 Hz, 12
      // gives 220 Hz, 23 about 415 Hz and 24 gives 110 Hz again.
      const double freq = p.number("frequency", kBaseFrequency * std::pow(2.0, (serial % 24) / 12.0));
      const std::string layout = p.text("wav_format", "pcm16");
      const std::optional<WavFormat> format = wav_format_named(layout);
      if (!format) bad("clip " + clip.name + " has an unknown wav_format " + layout + " (one of " + wav_format_list() + ")");
      clip.file_path = samples.new_wav_path(clip.name);
      // Beats become seconds here: 4 beats at 120 BPM make a 2 second file.
      if (clip.file_path.empty() || !write_sine_wav(clip.file_path, freq, clip.length * 60.0 / tempo, tempo, *format)) {
        bad("cannot write a sample file for clip " + clip.name);
      }
    }
  }
  const Json& env = c.at("envelopes");
  if (env.is_object()) {
    for (const auto& [key, values] : env.get_object()) {
      const std::string target = key.str();
      if (!values.is_array()) bad("envelope " + target + " must be an array of values");
      std::vector<double> points;
      for (const Json& v : values.get_array()) points.push_back(v.as_number());
      if (points.size() < 2) bad("envelope " + target + " needs at least two values");
      clip.envelopes[target] = std::move(points);
    }
  }
  return clip;
}

TrackKind kind_of(const std::string& type) {
  if (type == "midi") return TrackKind::kMidi;
  if (type == "audio") return TrackKind::kAudio;
  if (type == "group") return TrackKind::kGroup;
  bad("unknown track type " + type);
}

// `set` supplies the tempo, and `index` the default name and colour: an unnamed audio track at
// index 2 becomes "3-Audio". The group index, slot count and send count are left as the file gives
// them until load_set can compare them with the rest of the set.
Track load_track(const Json& t, int index, const LiveSet& set, int& serial, SampleFolder& samples) {
  if (!t.is_object()) bad("a track must be an object");
  const Params p(t);
  Track track;
  track.kind = kind_of(p.text("type", "midi"));
  track.name = p.text("name", std::to_string(index + 1) + (track.kind == TrackKind::kAudio ? "-Audio" : "-MIDI"));
  track.color_index = std::clamp(p.integer("color_index", index % kPaletteSize), 0, kPaletteSize - 1);
  track.volume = std::clamp(p.number("volume", kUnityVolume), 0.0, 1.0);
  track.pan = std::clamp(p.number("pan", 0.0), -1.0, 1.0);
  track.mute = p.flag("mute", false);
  track.solo = p.flag("solo", false);
  track.arm = track.can_be_armed() && p.flag("arm", false);
  track.fold = track.kind == TrackKind::kGroup && p.flag("fold", false);
  track.group_index = p.integer("group", -1);
  for (const Json& s : array_member(t, "sends")) track.sends.push_back(std::clamp(s.as_number(0.0), 0.0, 1.0));
  for (const Json& d : array_member(t, "devices")) track.devices.push_back(load_device(d));
  const bool midi = track.kind == TrackKind::kMidi;
  for (const Json& c : array_member(t, "clips")) {
    if (track.kind == TrackKind::kGroup) bad("group track " + track.name + " cannot hold clips");
    // A clip without a slot reads as -1 and is refused. The upper bound also limits how far the
    // resize below can grow on a number from the file.
    const int slot = Params(c).integer("slot", -1);
    if (slot < 0 || slot >= kMaxScenes) bad("clip slot out of range on track " + track.name);
    if (static_cast<std::size_t>(slot) >= track.slots.size()) track.slots.resize(static_cast<std::size_t>(slot) + 1);
    // A second clip for the same slot replaces the first. The serial advances for each clip,
    // whether or not it needs a generated sample.
    track.slots[static_cast<std::size_t>(slot)].clip = load_clip(c, midi, serial++, set.tempo, samples);
  }
  for (const Json& c : array_member(t, "arrangement")) {
    if (track.kind == TrackKind::kGroup) bad("group track " + track.name + " cannot hold clips");
    ArrangementClip a;
    a.start = std::max(0.0, Params(c).number("start_time", 0.0));
    a.clip = load_clip(c, midi, serial++, set.tempo, samples);
    track.arrangement.push_back(std::move(a));
  }
  // The stable sort keeps file order for clips that start together, so their indices are
  // predictable.
  std::stable_sort(track.arrangement.begin(), track.arrangement.end(),
                   [](const ArrangementClip& a, const ArrangementClip& b) { return a.start < b.start; });
  return track;
}

void load_scenes(LiveSet& set, const Json& d) {
  for (const Json& s : array_member(d, "scenes")) {
    if (s.is_string()) {
      set.scenes.push_back({s.as_string(), 0});
      continue;
    }
    const Params p(s);
    set.scenes.push_back({p.text("name", ""), std::clamp(p.integer("color_index", 0), 0, kPaletteSize - 1)});
  }
}

// Every track gets one slot per scene; clips placed beyond the listed scenes add unnamed ones.
void even_out_slots(LiveSet& set, bool scenes_listed) {
  // The default of 8 applies only when no scene array was given; an empty array starts from 0.
  // With 3 listed scenes and a clip in slot 9, rows becomes 10 and seven unnamed scenes are added.
  std::size_t rows = scenes_listed ? set.scenes.size() : kDefaultScenes;
  for (const Track& t : set.tracks) rows = std::max(rows, t.slots.size());
  if (rows > static_cast<std::size_t>(kMaxScenes)) bad("too many scenes");
  while (set.scenes.size() < rows) set.scenes.push_back({"", 0});
  for (Track& t : set.tracks) t.slots.resize(rows);
}

}  // namespace

// The order matters: the tempo is checked before clips divide by it, returns come before tracks so
// that the send count is known, and slots are evened out once the tracks are loaded.
LiveSet load_set(const Json& d, SampleFolder& samples) {
  if (!d.is_object()) bad("must be a JSON object");
  const Params p(d);
  LiveSet set;
  set.name = p.text("name", "Untitled");
  set.tempo = p.number("tempo", 120.0);
  if (set.tempo < kLiveMinTempo || set.tempo > kLiveMaxTempo) bad("tempo out of range");
  set.numerator = p.integer("signature_numerator", 4);
  set.denominator = p.integer("signature_denominator", 4);
  if (set.numerator < 1 || set.numerator > 99 || set.denominator < 1 || set.denominator > 16) bad("bad time signature");
  load_scenes(set, d);
  int serial = 0;
  for (const Json& r : array_member(d, "returns")) {
    Track ret = load_track(r, static_cast<int>(set.returns.size()), set, serial, samples);
    // load_track has already filled in a default name, so the JSON is asked whether the file gave
    // one. Unnamed returns become "A-Return", "B-Return" and so on by position.
    if (ret.name.empty() || !r.at("name").is_string()) ret.name = std::string(1, static_cast<char>('A' + set.returns.size())) + "-Return";
    if (static_cast<int>(set.returns.size()) >= kMaxReturnTracks) bad("too many return tracks");
    // load_track reads a return like an ordinary track, which could have been armed by the file.
    ret.arm = false;
    set.add_return(std::move(ret));
  }
  const JsonArray& tracks = array_member(d, "tracks");
  if (tracks.size() > static_cast<std::size_t>(kMaxTracks)) bad("too many tracks");
  for (const Json& t : tracks) {
    set.tracks.push_back(load_track(t, static_cast<int>(set.tracks.size()), set, serial, samples));
    // Gives one send per return: with two returns, [0.5] becomes 0.5 and 0.0, and values beyond
    // the second are dropped.
    set.tracks.back().sends.resize(set.returns.size(), 0.0);
  }
  // A separate pass, because a track may name a group that is listed after it.
  for (Track& t : set.tracks) {
    if (t.group_index < 0) continue;
    if (t.group_index >= static_cast<int>(set.tracks.size()) || set.tracks[static_cast<std::size_t>(t.group_index)].kind != TrackKind::kGroup) {
      bad("track " + t.name + " names a group that is not a group track");
    }
  }
  even_out_slots(set, d.at("scenes").is_array());
  for (const Json& c : array_member(d, "cue_points")) {
    const Params cp(c);
    set.cues.push_back({cp.text("name", ""), std::max(0.0, cp.number("time", 0.0))});
  }
  set.sort_cues();
  const Params loop(d.at("loop"));
  set.loop = loop.flag("enabled", false);
  set.loop_start = std::max(0.0, loop.number("start", 0.0));
  set.loop_length = loop.number("length", 16.0);
  if (!(set.loop_length > 0.0)) bad("loop length must be positive");
  set.metronome = p.flag("metronome", false);
  // Comes after the tracks, since the index is looked up among them and one out of range throws.
  if (p.has("smooth_device")) place_smooth_device(set, p.integer("smooth_device", 0));
  return set;
}

// The device is recognised by name anywhere in the chain, so a set that already lists it does not
// get a second one.
void place_smooth_device(LiveSet& set, int track_index) {
  Track& t = set.track(track_index);
  for (const Device& d : t.devices) {
    if (d.name == kSmoothDeviceName) return;
  }
  t.devices.push_back(make_device(kSmoothDeviceName));
}

// Devices behind a removed one move down an index. Returns and the master are not searched.
void remove_smooth_devices(LiveSet& set) {
  for (Track& t : set.tracks) {
    std::erase_if(t.devices, [](const Device& d) { return d.name == kSmoothDeviceName; });
  }
}

}  // namespace corvalink::sim
