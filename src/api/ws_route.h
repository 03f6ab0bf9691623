// GET /ws with "Upgrade: websocket": the request policy, then the WebSocket session whose text
// messages the ws_messages handlers answer.
#pragma once

#include "api/policy.h"
#include "api/services.h"
#include "http/request.h"

namespace corvalink {

// Refusals are answered in plain text, as WebSocket clients expect of a failed upgrade.
void upgrade_ws(const RealtimeServices& services, const ApiPolicy& policy, Request& req);

}  // namespace corvalink
