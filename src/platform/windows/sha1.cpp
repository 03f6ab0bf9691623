// SHA-1 from Windows' own crypto library (CNG). The algorithm provider is opened once and shared:
// CNG providers may be used from several threads.
#include "platform/sha1.h"

#include <windows.h>
#include <bcrypt.h>

namespace corvalink {

std::array<std::uint8_t, 20> sha1(std::string_view data) {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA1_ALGORITHM, nullptr, 0);
    return h;
  }();
  std::array<std::uint8_t, 20> out{};
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!provider || BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) != 0) return out;
  BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), static_cast<ULONG>(data.size()), 0);
  BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0);
  BCryptDestroyHash(hash);
  return out;
}

}  // namespace corvalink
