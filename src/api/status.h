// GET /api/health and /api/diag: whether the bridge is up and reaches Live, for the connection
// indicator and the troubleshooting screen.
#pragma once

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

// The diagnostics answer: five labelled check rows; Live failures are reported, never thrown.
Json run_diag(const StatusServices& services);

Reply get_health(const StatusServices& services, const Request& req);
Reply get_diag(const StatusServices& services, const Request& req);

}  // namespace corvalink
