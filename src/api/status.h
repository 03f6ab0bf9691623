// GET /api/health and /api/diag: whether the bridge is up and reaches Live, for the connection
// indicator and the troubleshooting screen.
#pragma once

#include "http/routes.h"

// The diagnostics answer: five labelled check rows; Live failures are reported, never thrown.
Json run_diag();

Reply get_health(const Request& req);
Reply get_diag(const Request& req);
