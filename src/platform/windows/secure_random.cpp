// BCryptGenRandom with the system's preferred generator.
#include "platform/secure_random.h"

#include <windows.h>
#include <bcrypt.h>

#include <limits>

namespace corvalink {

void secure_random_bytes(void* out, std::size_t n) {
  BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}

// Rejection sampling: values in the incomplete last round of `bound` are drawn again.
std::uint32_t secure_random_below(std::uint32_t bound) {
  if (bound < 2) return 0;
  const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max() - std::numeric_limits<std::uint32_t>::max() % bound;
  std::uint32_t value;
  do {
    secure_random_bytes(&value, sizeof value);
  } while (value >= limit);
  return value % bound;
}

}  // namespace corvalink
