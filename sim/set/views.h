// The JSON the getters answer with, built from the model: one function per view.
#pragma once

#include "json/json.h"
#include "sim/set/live_set.h"

namespace corvalink::sim {

struct UndoState {
  bool can_undo = false;
  bool can_redo = false;
};

// Live's own text for a fader: silence reads "-inf dB" rather than the -70 that stands for it.
std::string format_db(double volume);
// get_session_info; also what the pusher sends. `now` is the clock in seconds.
Json session_info(const LiveSet& set, double now, UndoState undo);
Json track_info(const LiveSet& set, int track_index);
Json device_summary(const Device& device, int index);
Json device_parameters(const LiveSet& set, int track_index, int device_index);
Json clip_slot_info(const Track& track, int slot_index);
// A session clip's contents for get_clip_notes.
Json clip_detail(const Clip& clip, int track_index, int clip_index);
Json arrangement_info(const LiveSet& set, double now);
Json arrangement_clip_detail(const LiveSet& set, int track_index, int clip_index);
Json cue_points(const LiveSet& set);
Json scene_list(const LiveSet& set);

}  // namespace corvalink::sim
