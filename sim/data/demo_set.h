// Descriptions (in the set-file format) of the built-in sets: the demo, an empty set and a
// generic set of N tracks for load tests.
#pragma once

#include "json/json.h"

namespace corvalink::sim {

inline constexpr int kMaxGenericTracks = 4096;

Json demo_set_description();
Json empty_set_description();
Json generic_set_description(int tracks);

}  // namespace corvalink::sim
