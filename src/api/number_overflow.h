// Finds a number literal too large for a double (1e999, -1e999) in a client's message, so the
// message is refused before a route reads it: read leniently, such a number would address
// whatever the int range ends at, and a route would act on it.
#pragma once

#include <optional>
#include <string>

#include "json/json.h"

namespace corvalink {

// "Number out of range: <member>" for the first such number (members in key order, nested ones
// named like "sections[2].bar"); nullopt when every number in `message` is finite.
std::optional<std::string> number_overflow_refusal(const Json& message);

}  // namespace corvalink
