// A track's devices: GET /api/device (one device's parameters), POST /api/device (rack
// variations, delete, move), POST /api/param (one parameter, told to the other clients) and
// POST /api/drum_pad (rename a pad).
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

Reply get_device(const ControlServices& services, const Request& req);
Reply post_device(const ControlServices& services, Request& req);
Reply post_param(const ControlServices& services, Request& req);
Reply post_drum_pad(const ControlServices& services, Request& req);

}  // namespace corvalink
