// What the pushed messages are made from: the parts of the set a phone follows, captured in one
// turn of the simulator's lock so the pusher can compare two of them without holding it.
#pragma once

#include <string>
#include <vector>

#include "sim/push/meters.h"
#include "sim/set/live_set.h"

namespace corvalink::sim {

struct SongView {
  bool is_playing = false;
  double tempo = 120.0;
  double current_song_time = 0.0;
  bool loop = false;
  double loop_start = 0.0;
  double loop_length = 16.0;
  bool metronome = false;
  bool record_mode = false;

  // Everything but the position, which moves on its own while playing.
  bool same_settings(const SongView& o) const;
};

struct SlotView {
  bool has_clip = false;
  bool is_playing = false;
  std::string name;
  int color_index = 0;

  bool operator==(const SlotView&) const = default;
};

struct MixerView {
  double volume = kUnityVolume;
  double pan = 0.0;
  std::vector<double> sends;
  bool mute = false;
  bool solo = false;
  bool arm = false;

  bool operator==(const MixerView&) const = default;
};

struct PushView {
  SongView song;
  std::vector<std::vector<SlotView>> slots;  // [track][scene]
  std::vector<MixerView> mixer;              // one per track
  MixerView master;
  // What a change of the set's shape is told by: names, colours, kinds and order.
  std::string tracks_key;
  std::string scenes_key;
  std::string devices_key;
  int selected_track = 0;
  int selected_scene = 0;
  MeterLevels meters;
};

PushView capture_view(const LiveSet& set, double now);

}  // namespace corvalink::sim
