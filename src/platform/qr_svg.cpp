// QR codes as SVG through libqrencode: the library lays out the modules, this file writes them.
#include "platform/qr_svg.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvalink {

namespace {

// libqrencode marks a dark module with the lowest bit of its byte; the other bits describe the
// module's role (finder, timing, data) and are not needed to draw it.
constexpr unsigned char kDarkBit = 0x01;

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrPtr = std::unique_ptr<QRcode, QrFree>;

QrPtr encode(std::string_view text) {
  const std::string owned(text);  // the library wants a NUL-terminated string
  // Version 0: the smallest symbol that holds the text. Case kept; whatever is neither numeric
  // nor alphanumeric (a URL's lower-case letters and punctuation) goes as 8-bit bytes.
  QrPtr code(QRcode_encodeString(owned.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) throw std::runtime_error(std::string("QR encoding failed: ") + std::strerror(errno));
  return code;
}

}  // namespace

std::string qr_svg(std::string_view text) {
  const QrPtr code = encode(text);
  const int width = code->width;
  const std::string side = std::to_string(width + 2 * kQrQuietZone);

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"" + side + "\" height=\"" + side +
                    "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (int y = 0; y < width; ++y) {
    const unsigned char* row = code->data + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    int x = 0;
    while (x < width) {
      if (!(row[x] & kDarkBit)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && (row[x] & kDarkBit)) ++x;
      const std::string run = std::to_string(x - start);
      svg += "M" + std::to_string(start + kQrQuietZone) + " " + std::to_string(y + kQrQuietZone) + "h" + run +
             "v1h-" + run + "z";
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace corvalink
