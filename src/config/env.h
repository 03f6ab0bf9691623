// Environment lookups, passed as a function so that configuration can be read from a table in
// tests.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace corvalink {

// Looks up one environment variable; nullopt when unset (an empty value counts as set).
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

std::optional<std::string> process_env(const char* name);

}  // namespace corvalink
