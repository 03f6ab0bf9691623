// SHA-1 from the platform's crypto library (OpenSSL's libcrypto here).
#include "platform/sha1.h"

#include <openssl/sha.h>

namespace corvalink {

std::array<std::uint8_t, 20> sha1(std::string_view data) {
  std::array<std::uint8_t, 20> out{};
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
  return out;
}

}  // namespace corvalink
