// Random hex text (secrets, challenges) from the system's generator, the same on every system.
#include "platform/secure_random.h"

#include <vector>

#include "platform/hex_text.h"

namespace corvalink {

std::string secure_random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  secure_random_bytes(raw.data(), raw.size());
  return lower_hex(raw.data(), raw.size());
}

}  // namespace corvalink
