// Learn's view of a full set snapshot: the parameters of the devices under each track's
// "racks", in snapshot order (tracks, then devices, then parameters), recorded on "arm" and
// compared on "poll". Pure functions over Json: no Live, no locks.
#pragma once

#include <optional>
#include <vector>

#include "api/learn_recording.h"
#include "json/json.h"

namespace corvalink {

// A parameter has moved when its value is further than this from the recorded one: enough to
// ignore the jitter of a knob that was only brushed.
inline constexpr double kLearnMoveThreshold = 0.005;

// Every parameter the snapshot knows, with its current value; members of unexpected types take
// their defaults.
std::vector<LearnSnap> record_parameters(const Json& snapshot);

// The first parameter of `snapshot` whose value has moved past kLearnMoveThreshold from a
// recorded entry with the same track, device and parameter indices: the "param" object of the
// answer (the recorded indices, names and range, and the current value). nullopt when none has.
std::optional<Json> first_moved(const Json& snapshot, const std::vector<LearnSnap>& recording);

}  // namespace corvalink
