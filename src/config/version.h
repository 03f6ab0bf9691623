// The bridge's version, as the readiness line, /api/health, /api/diag and the snapshot show it.
#pragma once

namespace corvalink {

inline constexpr const char* kBridgeVersion = "9.0-cpp";
// The readiness line's form: "v9.0", the version without its build flavour.
inline constexpr const char* kBridgeReleaseTag = "v9.0";

}  // namespace corvalink
