// QR code symbols (ISO/IEC 18004) for the pairing URL: 8-bit byte mode at error correction level M.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvalink {

// A finished symbol without its quiet zone: `width` modules a side (17 + 4 * version), row-major.
struct QrSymbol {
  int width = 0;
  std::vector<std::uint8_t> dark;  // 1 for a dark module

  bool at(int x, int y) const {
    return dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] != 0;
  }
};

inline constexpr int kQrMaskCount = 8;

// The smallest symbol (versions 1 to 40) that holds `text` as bytes at level M, with the mask
// that scores lowest for scanners. The same text always gives the same symbol. Throws
// std::runtime_error when the text is longer than version 40 holds (2331 bytes).
QrSymbol encode_qr(std::string_view text);

// The same symbol with mask `mask` (0 to kQrMaskCount - 1) in place of the best one, so that each
// mask can be checked to read back. Throws std::out_of_range for any other mask.
QrSymbol encode_qr(std::string_view text, int mask);

}  // namespace corvalink
