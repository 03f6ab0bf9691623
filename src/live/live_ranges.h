// What Live's control script accepts for positions, lengths and counts: values a request names
// are kept within these before they are sent, so no client can make Live loop for years.
#pragma once

#include <algorithm>

namespace corvalink {

// Tempo, in beats per minute: Live refuses anything outside.
inline constexpr double kLiveMinTempo = 20.0;
inline constexpr double kLiveMaxTempo = 999.0;

// Song positions and lengths, in beats: the script refuses anything past a million (over five
// days at 120 bpm).
inline constexpr double kLiveMaxSongBeats = 1.0e6;
// Bars of a scene copied into the arrangement at once.
inline constexpr int kLiveMaxCopyBars = 1024;
// The bar a section of a made-up structure may start at: with Live's largest bar (99 beats) it
// still lies within kLiveMaxSongBeats, and 10,000 bars of 4/4 last over five hours at 120 bpm.
inline constexpr int kLiveMaxSectionBar = 10000;

// A tempo Live accepts.
inline double live_tempo(double bpm) { return std::clamp(bpm, kLiveMinTempo, kLiveMaxTempo); }
// A song position within the song's reach.
inline double song_position(double beats) { return std::clamp(beats, 0.0, kLiveMaxSongBeats); }
// A length no longer than the song's reach; one of 0 or less is left for Live to refuse.
inline double song_length(double beats) { return std::min(beats, kLiveMaxSongBeats); }

}  // namespace corvalink
