// POST /api/learn: binds a control to a device parameter by touching it in Live. "arm" records
// every parameter value the full set snapshot knows; "poll" reports the first one that moved.
#pragma once

#include "http/routes.h"

namespace corvalink {

class LearnRecording;
class SnapshotCache;

Reply post_learn(SnapshotCache& snapshot, LearnRecording& recording, Request& req);

}  // namespace corvalink
