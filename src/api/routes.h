// The bridge's routing tables: every API path, the WebSocket upgrade, and the route family that
// answers each, in match order.
#pragma once

#include "api/policy.h"
#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

// The router the front end serves; it refers to `services` and `policy`, which must outlive it.
Router make_router(Services& services, const ApiPolicy& policy);

}  // namespace corvalink
