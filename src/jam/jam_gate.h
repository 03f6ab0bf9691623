// The jam step of the POST pipeline: which action class, track and destructive flag a POST
// path and body stand for.
#pragma once

#include <string>
#include <string_view>

#include "json/json.h"

namespace corvalink {

struct JamGateClass {
  bool skipped = false;  // jam administration and journal notes are never gated
  std::string action_class;
  int track_index = -1;  // -1: none or unknown
  bool destructive = false;
};

// Pure: reads only the path and the body.
JamGateClass jam_gate_classify(std::string_view path, const Json& body);

}  // namespace corvalink
