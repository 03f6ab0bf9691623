// The in-memory Live set the simulator serves: tracks, devices, clips, scenes, cue points and the
// transport. No sockets, no threads, no locking: the owner serialises access.
// Indices are zero-based; song times and lengths are in beats; the clock is in seconds.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "live/live_ranges.h"
#include "live/volume_curve.h"

namespace corvalink::sim {

// Live's own limits, shared by the commands that enforce them (the tempo range is the bridge's
// too: live/live_ranges.h).
inline constexpr int kMaxReturnTracks = 12;
inline constexpr int kPaletteSize = 70;
inline constexpr int kMidiNotes = 128;
inline constexpr const char* kDeviceOnName = "Device On";

struct Parameter {
  std::string name;
  double value = 0.0;
  double min = 0.0;
  double max = 1.0;
  bool quantized = false;

  bool operator==(const Parameter&) const = default;
};

// A Drum Rack pad that holds a chain; pads not listed are empty.
struct DrumPad {
  int note = 36;
  std::string name;   // shown on the pad
  std::string chain;  // what was loaded into it; empty for a renamed but empty pad

  bool operator==(const DrumPad&) const = default;
};

struct Device {
  std::string name;
  std::string class_name;
  std::string type;  // "instrument", "audio_effect" or "midi_effect"
  std::vector<Parameter> parameters;  // parameters[0] is always "Device On"
  bool is_rack = false;               // has chains, macros and variations
  bool has_drum_pads = false;
  std::vector<DrumPad> pads;                    // sorted by note
  std::vector<std::vector<double>> variations;  // stored macro values (parameters 1..)
  int selected_variation = -1;
  // Set for a device whose parameters cannot be read (a plug-in missing on this machine):
  // reading them fails with this text.
  std::string read_error;

  bool is_on() const { return parameters.empty() || parameters[0].value > 0.5; }

  bool operator==(const Device&) const = default;
};

struct Note {
  int pitch = 60;
  double start = 0.0;
  double duration = 0.25;
  int velocity = 100;
  bool mute = false;

  bool operator==(const Note&) const = default;
};

struct Clip {
  std::string name;
  double length = 4.0;
  int color_index = 0;
  bool is_midi = true;
  bool muted = false;
  std::vector<Note> notes;  // MIDI clips, sorted by start then pitch
  // Audio clips: the sample on disk and the clip's sample controls.
  std::string file_path;
  double gain = 0.4;  // Live's gain slider; 0.4 is 0 dB
  int pitch_coarse = 0;
  double pitch_fine = 0.0;
  bool warping = true;
  std::string warp_mode = "beats";
  bool looping = true;
  double loop_start = 0.0;
  double loop_end = 4.0;
  // Clip envelopes by target key ("volume", "pan", "send:1", "device:2:3"), evenly spaced
  // breakpoints over the clip length.
  std::map<std::string, std::vector<double>> envelopes;

  bool operator==(const Clip&) const = default;
};

struct ClipSlot {
  std::optional<Clip> clip;

  bool operator==(const ClipSlot&) const = default;
};

struct ArrangementClip {
  double start = 0.0;
  Clip clip;
  double end() const { return start + clip.length; }

  bool operator==(const ArrangementClip&) const = default;
};

enum class TrackKind { kMidi, kAudio, kGroup, kReturn, kMaster };

struct Track {
  TrackKind kind = TrackKind::kMidi;
  std::string name;
  int color_index = 0;
  double volume = kUnityVolume;
  double pan = 0.0;      // -1 left .. 1 right
  std::vector<double> sends;  // one per return track, 0..1
  bool mute = false;
  bool solo = false;
  bool arm = false;
  bool fold = false;        // group tracks only
  int group_index = -1;     // the group track holding this one, -1 when not grouped
  bool arrangement_overridden = false;  // session clips play instead of the arrangement
  std::vector<Device> devices;
  std::vector<ClipSlot> slots;  // one per scene
  std::vector<ArrangementClip> arrangement;  // sorted by start time
  int playing_slot = -1;

  bool can_be_armed() const { return kind == TrackKind::kMidi || kind == TrackKind::kAudio; }

  bool operator==(const Track&) const = default;
};

struct Scene {
  std::string name;
  int color_index = 0;

  bool operator==(const Scene&) const = default;
};

struct CuePoint {
  std::string name;
  double time = 0.0;

  bool operator==(const CuePoint&) const = default;
};

// Where the song position stands: a position anchored at a clock reading, moving at the tempo
// while playing. Not part of undo history.
struct Transport {
  bool playing = false;
  double anchor_beats = 0.0;
  double anchor_clock = 0.0;

  bool operator==(const Transport&) const = default;
};

struct LiveSet {
  std::string name = "Untitled";
  double tempo = 120.0;
  int numerator = 4;
  int denominator = 4;
  std::vector<Track> tracks;
  std::vector<Track> returns;
  Track master;
  std::vector<Scene> scenes;
  std::vector<CuePoint> cues;  // sorted by time
  bool loop = false;
  double loop_start = 0.0;
  double loop_length = 16.0;
  bool metronome = false;
  bool record_mode = false;
  bool automation_arm = false;
  bool automation_overridden = false;
  int selected_track = 0;
  int selected_scene = 0;
  Transport transport;

  LiveSet();

  // Lookups that throw CommandError("Track index 9 out of range") and the like.
  Track& track(int index);
  const Track& track(int index) const;
  Track& return_track(int index);
  Scene& scene(int index);
  Device& device(int track_index, int device_index);
  const Device& device(int track_index, int device_index) const;
  ClipSlot& slot(int track_index, int clip_index);
  Clip& clip(int track_index, int clip_index);  // throws when the slot is empty
  ArrangementClip& arrangement_clip(int track_index, int clip_index);
  const ArrangementClip& arrangement_clip(int track_index, int clip_index) const;

  // Transport, at clock reading `now` (seconds).
  double song_time(double now) const;
  void start(double now);
  void stop(double now);
  void seek(double beats, double now);
  void change_tempo(double bpm, double now);
  double song_length() const;

  // Structure helpers that keep the invariants: every track has one slot per scene, and one
  // send per return track.
  void insert_scene(int index, Scene scene);
  void remove_scene(int index);
  void add_return(Track track);
  void sort_cues();

  // Member-wise, the transport included: how tests tell whether a command touched the set.
  bool operator==(const LiveSet&) const = default;
};

}  // namespace corvalink::sim
