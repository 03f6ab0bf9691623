// Clip envelopes and the arrangement's automation controls: GET /api/automation reads an
// envelope, POST /api/automation writes one or drives re-enable and arming.
#pragma once

#include <cstddef>

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

// Points a client may write into one envelope, and the most steps it may read one in; beyond
// either the request answers 400 before Live hears of it.
inline constexpr std::size_t kMaxEnvelopePoints = 4096;
inline constexpr int kMaxEnvelopeSteps = 4096;

Reply get_automation(const ControlServices& services, const Request& req);
Reply post_automation(const ControlServices& services, Request& req);

}  // namespace corvalink
