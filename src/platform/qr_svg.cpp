// QR codes as SVG: encode_qr lays out the modules, this file writes them.
#include "platform/qr_svg.h"

#include "platform/qr_code.h"

#include <string>

namespace corvalink {

std::string qr_svg(std::string_view text) {
  const QrSymbol code = encode_qr(text);
  const int width = code.width;
  const std::string side = std::to_string(width + 2 * kQrQuietZone);

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"" + side + "\" height=\"" + side +
                    "\" fill=\"#fff\"/><path fill=\"#000\" d=\"";
  for (int y = 0; y < width; ++y) {
    int x = 0;
    while (x < width) {
      if (!code.at(x, y)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && code.at(x, y)) ++x;
      const std::string run = std::to_string(x - start);
      svg += "M" + std::to_string(start + kQrQuietZone) + " " + std::to_string(y + kQrQuietZone) + "h" + run +
             "v1h-" + run + "z";
    }
  }
  svg += "\"/></svg>";
  return svg;
}

}  // namespace corvalink
