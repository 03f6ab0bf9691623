// Capturing a PushView: copies of the few members each message needs, and keys that change
// whenever the set's shape does.
#include "sim/push/push_view.h"

namespace corvalink::sim {

namespace {

// Joins with characters no name holds in practice; a rename that collides still differs in
// length or order, which is all a key has to tell.
void add_field(std::string& key, const std::string& text) {
  key += text;
  key += '\x1f';
}

void add_track(std::string& key, const Track& t) {
  add_field(key, t.name);
  add_field(key, std::to_string(t.color_index) + ":" + std::to_string(static_cast<int>(t.kind)) + ":" +
                     std::to_string(t.group_index));
  key += '\x1e';
}

MixerView mixer_of(const Track& t) {
  return MixerView{t.volume, t.pan, t.sends, t.mute, t.solo, t.arm};
}

}  // namespace

bool SongView::same_settings(const SongView& o) const {
  return is_playing == o.is_playing && tempo == o.tempo && loop == o.loop && loop_start == o.loop_start &&
         loop_length == o.loop_length && metronome == o.metronome && record_mode == o.record_mode;
}

PushView capture_view(const LiveSet& set, double now) {
  PushView v;
  v.song = SongView{set.transport.playing, set.tempo,      set.song_time(now), set.loop,
                    set.loop_start,        set.loop_length, set.metronome,      set.record_mode};
  v.slots.reserve(set.tracks.size());
  v.mixer.reserve(set.tracks.size());
  for (const Track& t : set.tracks) {
    std::vector<SlotView> row;
    row.reserve(t.slots.size());
    for (std::size_t s = 0; s < t.slots.size(); ++s) {
      const auto& clip = t.slots[s].clip;
      if (!clip) {
        row.emplace_back();
        continue;
      }
      row.push_back(SlotView{true, t.playing_slot == static_cast<int>(s), clip->name, clip->color_index});
    }
    v.slots.push_back(std::move(row));
    v.mixer.push_back(mixer_of(t));
    add_track(v.tracks_key, t);
    for (const Device& d : t.devices) {
      add_field(v.devices_key, d.name);
      add_field(v.devices_key, d.is_on() ? "on" : "off");
    }
    v.devices_key += '\x1e';
  }
  v.tracks_key += '\x1d';
  for (const Track& t : set.returns) add_track(v.tracks_key, t);
  for (const Scene& s : set.scenes) {
    add_field(v.scenes_key, s.name);
    add_field(v.scenes_key, std::to_string(s.color_index));
  }
  v.master = mixer_of(set.master);
  v.selected_track = set.selected_track;
  v.selected_scene = set.selected_scene;
  v.meters = made_up_levels(set, now);
  return v;
}

}  // namespace corvalink::sim
