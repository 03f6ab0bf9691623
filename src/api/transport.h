// POST /api/transport (play, stop, capture, tempo, nudge, undo, redo, and the save / save-as /
// new-set shortcuts) and POST /api/scene (every scene operation, passed through to Live).
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

Reply post_transport(const ControlServices& services, Request& req);
Reply post_scene(const ControlServices& services, Request& req);

}  // namespace corvalink
