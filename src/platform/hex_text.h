// Bytes as lowercase hex text, two digits a byte: how secrets, challenges and proofs are written.
#pragma once

#include <cstddef>
#include <string>

namespace corvalink {

inline std::string lower_hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0f];
  }
  return out;
}

}  // namespace corvalink
