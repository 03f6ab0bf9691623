// The Arrangement helpers that chain several Live commands: loop between cue points, pre-roll,
// fixed-length recording, song structure, Session performance recording, arming every track.
// Each takes the request body and answers as a POST route does; Live failures are thrown.
#pragma once

#include <cstddef>

#include "api/services.h"
#include "http/routes.h"
#include "json/json.h"

namespace corvalink {

// Sections one song structure may place: each costs up to two Live commands, all sent while
// the client waits and every other command queues behind them.
inline constexpr std::size_t kMaxStructureSections = 256;

Reply loop_between_cues(const ControlServices& services, const Json& body);
Reply preroll_cue(const ControlServices& services, const Json& body);
Reply fixed_rec(const ControlServices& services, const Json& body);
Reply create_structure(const ControlServices& services, const Json& body);
Reply perf_to_arr(const ControlServices& services, const Json& body);
Reply perf_stop(const ControlServices& services, const Json& body);
Reply arm_all(const ControlServices& services, const Json& body);

}  // namespace corvalink
