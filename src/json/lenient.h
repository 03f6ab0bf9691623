// Lenient readers of request fields: a field is never rejected for its type. An integer field
// takes an integer as is, a double truncated toward zero and a boolean as 0 or 1; anything else
// takes the caller's default. One clamping rule for all: values beyond the int range saturate to
// its ends, so an oversized index never wraps onto a real track; a literal too large for a double
// (parsed as ±infinity) saturates the same way, never reading as 0.
#pragma once

#include "json/json.h"

namespace corvalink {

int lenient_int(const Json& v, int fallback = 0);

// An integer or a double as a double; non-finite values and other types read as `fallback`.
double lenient_number(const Json& v, double fallback = 0.0);

}  // namespace corvalink
