// The table edits behind POST /api/jam, one function per action, run under jam_mu.
#pragma once

#include <string>

#include "jam/jam_state.h"
#include "json/json.h"

namespace corvalink {

// Applies `action` with the request `body`. The caller holds jam.jam_mu and computed the
// requester's admin test once, before the call. "" when done, else the refusal (nothing changed).
std::string jam_apply_action_locked(JamState& jam, const std::string& action, const Json& body, const std::string& requester_id,
                                    bool requester_is_admin);

}  // namespace corvalink
