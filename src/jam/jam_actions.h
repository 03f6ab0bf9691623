// The table edits behind POST /api/jam, one function per action, run on the tables under the jam lock.
#pragma once

#include <map>
#include <string>

#include "jam/jam_secrets.h"
#include "jam/jam_state.h"
#include "json/json.h"

namespace corvalink {

struct JamActionResult {
  std::string refusal;  // "" when done; otherwise nothing changed
  std::string secret;   // when the action gave the requester its own id in the table: its secret
  // Ids the admin seated for someone else (set_member or an import of an id nobody holds yet, a
  // join naming another id) -> the secret the admin passes on to that phone.
  std::map<std::string, std::string> seats;
};

// Applies `action` with the request `body` for `who`. The caller computed
// the requester's admin test once, before the call. Secrets of ids that left the table and the
// admin seat, and the addresses of own records that left it, are dropped on the way out.
JamActionResult jam_apply_action(JamTable& jam, const std::string& action, const Json& body,
                                        const JamRequester& who);

}  // namespace corvalink
