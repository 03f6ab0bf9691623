// The search walks the value once; the parser's depth limit bounds the recursion.
#include "api/number_overflow.h"

#include <cmath>

namespace corvalink {

namespace {

constexpr const char* kNumberOutOfRange = "Number out of range: ";

// The path below `v` to its first non-finite number ("" for `v` itself); nullopt when none.
std::optional<std::string> overflowed_path(const Json& v) {
  if (v.is_number()) return std::isfinite(v.get_number()) ? std::nullopt : std::optional<std::string>("");
  if (v.is_array()) {
    const JsonArray& a = v.get_array();
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::optional<std::string> below = overflowed_path(a[i])) return "[" + std::to_string(i) + "]" + *below;
    }
    return std::nullopt;
  }
  if (!v.is_object()) return std::nullopt;
  for (const auto& [key, member] : v.get_object()) {
    if (std::optional<std::string> below = overflowed_path(member)) return "." + key.str() + *below;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> number_overflow_refusal(const Json& message) {
  std::optional<std::string> path = overflowed_path(message);
  if (!path) return std::nullopt;
  // The message is an object: its paths start with the "." of a member, left out here.
  if (path->starts_with('.')) path->erase(0, 1);
  return kNumberOutOfRange + *path;
}

}  // namespace corvalink
