// GET and POST /api/jam: read the jam state, or run one jam action and push the new state.
#pragma once

#include "http/routes.h"

Reply get_jam(const Request& req);
Reply post_jam(Request& req);
