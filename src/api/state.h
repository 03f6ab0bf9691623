// GET /api/state: the set snapshot for clients' mixer, device and clip screens.
#pragma once

#include "http/routes.h"
#include "live/snapshot.h"

namespace corvalink {

// Query "full=1" (exactly) asks for device parameters.
Reply get_state(SnapshotCache& snapshot, const Request& req);

}  // namespace corvalink
