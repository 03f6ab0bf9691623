// Drum Rack lookups: pads are kept sorted by note and created on first use.
#include "sim/set/drum_pads.h"

#include <algorithm>

#include "sim/commands/command_error.h"

namespace corvalink::sim {

Device& drum_rack_on(LiveSet& set, int track_index) {
  for (Device& d : set.track(track_index).devices) {
    if (d.has_drum_pads) return d;
  }
  throw CommandError("Track " + std::to_string(track_index) + " has no Drum Rack");
}

DrumPad& drum_pad(Device& rack, int note) {
  if (note < 0 || note >= kMidiNotes) throw CommandError("Pad note " + std::to_string(note) + " out of range");
  auto it = std::lower_bound(rack.pads.begin(), rack.pads.end(), note,
                             [](const DrumPad& pad, int n) { return pad.note < n; });
  if (it == rack.pads.end() || it->note != note) it = rack.pads.insert(it, DrumPad{note, "", ""});
  return *it;
}

}  // namespace corvalink::sim
