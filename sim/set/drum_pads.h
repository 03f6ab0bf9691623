// Finding a track's Drum Rack and one of its pads, shared by the rename and load commands.
#pragma once

#include "sim/set/live_set.h"

namespace corvalink::sim {

// The first Drum Rack on the track; throws CommandError when there is none.
Device& drum_rack_on(LiveSet& set, int track_index);
// The pad for MIDI note `note`, created empty if it held nothing; throws when out of range.
DrumPad& drum_pad(Device& rack, int note);

}  // namespace corvalink::sim
