// The two clocks of the bridge: steady seconds for internal time stamps, wall seconds for the
// time stamps clients see.
#pragma once

#include <functional>

namespace corvalink {

// Steady-clock time in seconds, the unit of every internal time stamp.
double steady_seconds();
// Wall-clock seconds since the Unix epoch, microsecond resolution; 0 if not finite.
double wall_seconds();

// A steady clock handed to the code that decides by time, so that tests can drive it.
using SteadyClock = std::function<double()>;

}  // namespace corvalink
