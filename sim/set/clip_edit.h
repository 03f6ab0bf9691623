// Reading and writing clip contents in the form the commands use: notes as objects (or Live's
// classic [pitch, start, duration, velocity, mute] tuples) and audio-clip settings by name.
#pragma once

#include <vector>

#include "json/json.h"
#include "sim/set/live_set.h"

namespace corvalink::sim {

// Notes from a JSON array; throws CommandError naming the first bad note. The result is sorted.
std::vector<Note> parse_notes(const Json& notes);
Json notes_json(const std::vector<Note>& notes);

// Applies the recognised members of `settings` ("name", "gain", "pitch_coarse", "pitch_fine",
// "warping", "warp_mode", "looping", "loop_start", "loop_end", "muted", "color_index") to an
// audio clip, checking each range. Unknown members are ignored.
void apply_audio_settings(Clip& clip, const Json& settings);

// Repeats `clip`'s loop to `length` beats (notes tiled), as when a loop is doubled or a scene
// is copied into the arrangement.
void extend_loop(Clip& clip, double length);

// The clip cut or looped to `length` beats.
Clip fit_to_length(Clip clip, double length);

// Inserts an arrangement clip in start-time order; returns its index on the track.
int place_arrangement_clip(Track& track, ArrangementClip clip);

}  // namespace corvalink::sim
