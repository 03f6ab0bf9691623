// POST /api/cleanup: finds the tracks that hold nothing and the devices that are switched off,
// and on request deletes them.
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

Reply post_cleanup(const ControlServices& services, Request& req);

}  // namespace corvalink
