// POST /api/track: create, edit and remove tracks, and one-shot mixer settings (volume, pan,
// mute, solo, arm, sends). Continuous moves travel over the WebSocket instead.
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

Reply post_track(const ControlServices& services, Request& req);

}  // namespace corvalink
