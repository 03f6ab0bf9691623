// The commands that add an object to the set or take one away. The bridge never sends one of
// them a second time on its own: a connection that broke before the reply may have carried it
// out already, and a second copy is a second track (or a track too many deleted).
#pragma once

#include <string_view>

#include "json/json.h"

namespace corvalink {

// Whether the command `type` with `params` adds or removes tracks, devices, clips, scenes, cue
// points or rack variations (or takes back or brings back such a change, as undo and redo do).
bool adds_or_removes(std::string_view type, const Json& params);

}  // namespace corvalink
