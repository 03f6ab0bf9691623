// Comparing secrets in a time that does not depend on where the first difference lies, so that
// timing a refusal tells nothing of the secret.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvalink {

inline bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace corvalink
