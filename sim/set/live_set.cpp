// Lookups, transport arithmetic and structure helpers of the in-memory Live set.
#include "sim/set/live_set.h"

#include <algorithm>
#include <cmath>

#include "sim/commands/command_error.h"

namespace corvalink::sim {

namespace {

// Finds items by checked index, derives the song position from the clock, and keeps slots and
// sends in step with scenes and returns. The position is not advanced by a timer: it is computed
// on demand from an anchor pair of beats and clock, which starting, stopping, seeking and tempo
// changes update. Lookups by track go through the track check first, so a bad track index is
// reported before a bad device or clip index.
[[noreturn]] void out_of_range(const std::string& what, int index) {
  throw CommandError(what + " index " + std::to_string(index) + " out of range");
}

template <typename Items>
auto& checked(Items& items, int index, const char* what) {
  // The negative test comes first because -1 cast to size_t would become a huge index.
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) out_of_range(what, index);
  return items[static_cast<std::size_t>(index)];
}

}  // namespace

LiveSet::LiveSet() {
  master.kind = TrackKind::kMaster;
  master.name = "Master";
}

Track& LiveSet::track(int index) { return checked(tracks, index, "Track"); }

const Track& LiveSet::track(int index) const { return checked(tracks, index, "Track"); }

Track& LiveSet::return_track(int index) { return checked(returns, index, "Return track"); }

Scene& LiveSet::scene(int index) { return checked(scenes, index, "Scene"); }

Device& LiveSet::device(int track_index, int device_index) {
  return checked(track(track_index).devices, device_index, "Device");
}

const Device& LiveSet::device(int track_index, int device_index) const {
  return checked(track(track_index).devices, device_index, "Device");
}

ClipSlot& LiveSet::slot(int track_index, int clip_index) {
  return checked(track(track_index).slots, clip_index, "Clip slot");
}

Clip& LiveSet::clip(int track_index, int clip_index) {
  ClipSlot& s = slot(track_index, clip_index);
  // A valid slot may hold no clip, which gets its own message instead of an index error.
  if (!s.clip) {
    throw CommandError("No clip in slot " + std::to_string(clip_index) + " of track " +
                       std::to_string(track_index));
  }
  return *s.clip;
}

ArrangementClip& LiveSet::arrangement_clip(int track_index, int clip_index) {
  return checked(track(track_index).arrangement, clip_index, "Arrangement clip");
}

const ArrangementClip& LiveSet::arrangement_clip(int track_index, int clip_index) const {
  return checked(track(track_index).arrangement, clip_index, "Arrangement clip");
}

double LiveSet::song_time(double now) const {
  if (!transport.playing) return transport.anchor_beats;
  // At 120 BPM, an anchor of 2 beats set at second 10 gives 2 + 3 * 120 / 60 = 8 at second 13. A
  // clock reading before the anchor counts as no time passed.
  double beats = transport.anchor_beats + std::max(0.0, now - transport.anchor_clock) * tempo / 60.0;
  // Playback that started inside the loop brace wraps at its end, as Live's does.
  const double loop_end = loop_start + loop_length;
  if (loop && loop_length > 0.0 && transport.anchor_beats >= loop_start &&
      transport.anchor_beats < loop_end && beats >= loop_end) {
    // With a loop from 4 to 12 and an anchor at 6, an unwrapped 16 becomes 4 + fmod(12, 8) = 8.
    beats = loop_start + std::fmod(beats - loop_start, loop_length);
  }
  return beats;
}

void LiveSet::start(double now) {
  // Restarting the clock while already playing would discard the beats played since the anchor.
  if (transport.playing) return;
  transport.playing = true;
  transport.anchor_clock = now;
}

void LiveSet::stop(double now) {
  if (!transport.playing) return;
  // Must precede clearing the playing flag, after which song_time would return the old anchor.
  transport.anchor_beats = song_time(now);
  transport.playing = false;
  for (Track& t : tracks) t.playing_slot = -1;
}

void LiveSet::seek(double beats, double now) {
  transport.anchor_beats = std::max(0.0, beats);
  transport.anchor_clock = now;
}

void LiveSet::change_tempo(double bpm, double now) {
  // Re-anchor first so that the beats already played keep the old tempo.
  const double here = song_time(now);
  tempo = bpm;
  seek(here, now);
}

double LiveSet::song_length() const {
  double length = loop_start + loop_length;
  for (const CuePoint& c : cues) length = std::max(length, c.time);
  for (const Track& t : tracks) {
    // Clips are sorted by start, not end, so a long early clip can outlast later ones and each has
    // to be looked at.
    for (const ArrangementClip& a : t.arrangement) length = std::max(length, a.end());
  }
  return length;
}

void LiveSet::insert_scene(int index, Scene s) {
  const auto at = static_cast<std::size_t>(index);
  scenes.insert(scenes.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
  for (Track& t : tracks) {
    t.slots.insert(t.slots.begin() + static_cast<std::ptrdiff_t>(at), ClipSlot{});
    // Clips at or below the new row move down one; -1, for nothing playing, is below any valid
    // index and stays.
    if (t.playing_slot >= index) ++t.playing_slot;
  }
}

void LiveSet::remove_scene(int index) {
  const auto at = static_cast<std::ptrdiff_t>(index);
  scenes.erase(scenes.begin() + at);
  for (Track& t : tracks) {
    t.slots.erase(t.slots.begin() + at);
    // Tested before the shift: with row 2 removed, a slot playing in row 3 would first become 2
    // and then be mistaken for the removed one.
    if (t.playing_slot == index) t.playing_slot = -1;
    if (t.playing_slot > index) --t.playing_slot;
  }
  selected_scene = std::min(selected_scene, static_cast<int>(scenes.size()) - 1);
}

void LiveSet::add_return(Track r) {
  r.kind = TrackKind::kReturn;
  r.slots.clear();
  returns.push_back(std::move(r));
  // Return tracks and the master do not send to the returns.
  for (Track& t : tracks) t.sends.resize(returns.size(), 0.0);
  returns.back().sends.clear();
}

void LiveSet::sort_cues() {
  std::stable_sort(cues.begin(), cues.end(),
                   [](const CuePoint& a, const CuePoint& b) { return a.time < b.time; });
}

}  // namespace corvalink::sim
