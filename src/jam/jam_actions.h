// The table edits behind POST /api/jam, one function per action, run under g_jam_mu.
#pragma once

#include <string>

#include "json/json.h"

// Applies `action` with the request `body`. The caller holds g_jam_mu and computed the
// requester's admin test once, before the call. "" when done, else the refusal (nothing changed).
std::string jam_apply_action_locked(const std::string& action, const Json& body, const std::string& requester_id,
                                    bool requester_is_admin);
