// The Live devices the simulator knows by name, with their class names and parameters, so that
// sets, browser loads and set files can create realistic devices from a name alone.
#pragma once

#include <string>

#include "sim/set/live_set.h"

namespace corvalink::sim {

// The exact name the Max for Live smooth device carries in a set.
inline constexpr const char* kSmoothDeviceName = "Tessarune-LOM-Smooth";

// A device called `name`, switched on, with "Device On" as its first parameter. Unknown names
// give a generic Max for Live audio effect with four macro-like parameters.
Device make_device(const std::string& name);

// True when `name` is one the catalogue describes itself (not the generic fallback).
bool is_known_device(const std::string& name);

}  // namespace corvalink::sim
