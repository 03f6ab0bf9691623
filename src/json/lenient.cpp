// The lenient readers, over Json's own conversions (which already clamp doubles to int64).
#include "json/lenient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace corvalink {

int lenient_int(const Json& v, int fallback) {
  constexpr std::int64_t lo = std::numeric_limits<int>::min();
  constexpr std::int64_t hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(v.as_int(fallback), lo, hi));
}

double lenient_number(const Json& v, double fallback) {
  const double d = v.as_number(fallback);
  return std::isfinite(d) ? d : fallback;
}

}  // namespace corvalink
