// What a client may do as the jam gate sees it, for the app to show and hide its controls: the
// gate's own verdicts, keyed by the POST paths and WebSocket message types that declare them.
#pragma once

#include <string>

#include "jam/jam_state.h"
#include "json/json.h"

namespace corvalink {

// {"admin": the admin test, "unrestricted": every action passes, deletions included,
//  "may": {path or message type: true (every track), false, or the tracks it may touch}}.
// Paths without a route and ungated ones are left out.
Json jam_rights(const JamTable& jam, const std::string& client_id, bool is_loopback);

}  // namespace corvalink
