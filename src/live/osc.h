// OSC 1.0 message encoding for the smooth device: one message per datagram, no bundles.
#pragma once

#include <string>
#include <string_view>

#include "json/json.h"

namespace corvalink {

// "/" + target, then the type tags, then 4-byte big-endian arguments: "i" for a Json integer
// (its low 32 bits), "f" for everything else (a double rounded to single precision; booleans,
// strings, null and containers become 0.0). Strings are NUL-terminated and padded to 4 bytes.
std::string encode_osc(std::string_view target, const JsonArray& args);

}  // namespace corvalink
