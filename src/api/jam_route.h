// GET and POST /api/jam: read the jam state, or run one jam action and push the new state.
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

Reply get_jam(const JamServices& services, const Request& req);
Reply post_jam(const JamServices& services, Request& req);

}  // namespace corvalink
