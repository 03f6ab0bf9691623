// Live's browser: GET /api/browser (a category's tree, or the items at a path) and POST
// /api/browser (load an item onto a track, or into a drum pad).
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

Reply get_browser(const ControlServices& services, const Request& req);
Reply post_browser(const ControlServices& services, Request& req);

}  // namespace corvalink
