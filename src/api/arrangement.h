// POST and GET /api/arrangement: the Arrangement view's tools (song position, loop, metronome,
// record mode, cue points, track selection, arrangement clips) and the helpers that chain
// several Live commands (loop between cues, pre-roll, fixed-length recording, song structure,
// scene copy, performance recording, arming every track).
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

Reply get_arrangement(const ControlServices& services, const Request& req);
Reply post_arrangement(const ControlServices& services, Request& req);

}  // namespace corvalink
