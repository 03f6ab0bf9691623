// SHA-1 from OpenSSL's libcrypto, the crypto library the POSIX systems share.
#include "platform/sha1.h"

#include <openssl/sha.h>

namespace corvalink {

std::array<std::uint8_t, 20> sha1(std::string_view data) {
  std::array<std::uint8_t, 20> out{};
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
  return out;
}

}  // namespace corvalink
