// The jam gate: what a control request stands for under its declared rule (class, track,
// destructive flag), and the gate's whole verdict on it, value caps included.
#pragma once

#include <string>

#include "jam/jam_rule.h"
#include "jam/jam_state.h"
#include "json/json.h"

namespace corvalink {

struct JamGateClass {
  bool skipped = false;  // an ungated rule: never judged
  std::string action_class;
  int track_index = -1;  // -1: none or unknown
  bool destructive = false;
};

// Pure: reads only the rule and the body.
JamGateClass jam_gate_classify(const JamRule& rule, const Json& body);

struct JamVerdict {
  std::string refusal;    // "" when allowed
  bool is_admin = false;  // the admin test, whatever the verdict (false for ungated rules)
};

// Judges `body` from `client_id` under `rule` (JamState::check_action, under the jam lock) and,
// when allowed, lowers the rule's capped values in `body` for anyone but the admin.
JamVerdict jam_judge(JamState& jam, const JamRule& rule, Json& body, const std::string& client_id, bool is_loopback);

}  // namespace corvalink
