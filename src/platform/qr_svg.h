// QR codes drawn as SVG documents, for the phone pairing page. Callers get a finished document
// and never see the modules.
#pragma once

#include <string>
#include <string_view>

namespace corvalink {

// Light modules around the symbol that a scanner needs to find its edges (the QR standard's
// minimum), in modules.
inline constexpr int kQrQuietZone = 4;

// One SVG document for `text`, encoded at error correction level M (about 15% of the symbol may
// be lost and it still reads): a viewBox of (symbol width + 2 * kQrQuietZone) modules a side, a
// white background, and every dark module in one black <path>, one subpath per horizontal run.
// The same text always gives the same bytes. Throws std::runtime_error when the text cannot be
// encoded (longer than the largest symbol holds).
std::string qr_svg(std::string_view text);

}  // namespace corvalink
