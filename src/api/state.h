// GET /api/state: the set snapshot for clients' mixer, device and clip screens.
#pragma once

#include "http/routes.h"

// Query "full=1" (exactly) asks for device parameters.
Reply get_state(const Request& req);
