// Builds a Live set from its JSON description (the --set-file format, also used by the demo and
// generic sets and by "sim_load_set"). Audio clips without a "file_path" get a generated WAV file.
//
// {"name", "tempo", "signature_numerator", "signature_denominator",
//  "scenes": ["Intro" | {"name","color_index"}],
//  "returns": [track], "tracks": [track], "cue_points": [{"name","time"}],
//  "loop": {"enabled","start","length"}, "metronome": bool, "smooth_device": track index}
// track: {"name", "type": "midi"|"audio"|"group", "color_index", "volume", "pan", "sends": [n],
//         "mute", "solo", "arm", "fold", "group": index of its group track,
//         "devices": ["EQ Eight" | {"name", "class_name", "on", "parameters": {name: value},
//                     "pads": [{"note","name"}], "variations": [[macro values]], "selected_variation",
//                     "read_error": text its parameter reads fail with}],
//         "clips": [clip + {"slot"}], "arrangement": [clip + {"start_time"}]}
// clip: {"name", "length", "color_index", "muted", "notes": [{"pitch","start_time","duration",
//        "velocity","mute"}], "file_path", "frequency", "wav_format", "envelopes": {target: [values]}}
// An audio clip without "file_path" gets a decaying sine at "frequency" Hz in the WAV layout named
// by "wav_format" (default "pcm16", 16-bit mono; the names are listed in sim/data/wav.cpp: "pcm24",
// "float32", "pcm24_stereo", "pcm24_extensible", "pcm16_list_before_data", ...); an unknown name
// refuses the set.
#pragma once

#include "json/json.h"
#include "sim/set/live_set.h"
#include "sim/data/sample_folder.h"

namespace corvalink::sim {

// Throws CommandError with a message naming the bad member.
LiveSet load_set(const Json& description, SampleFolder& samples);

// Adds the smooth device at the end of a track's chain (no-op when it is already there), or
// removes it from every track.
void place_smooth_device(LiveSet& set, int track_index);
void remove_smooth_devices(LiveSet& set);

}  // namespace corvalink::sim
