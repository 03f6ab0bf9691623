// Live's palette is 5 rows of 14 hues, from bright to muted; the colours are derived from that
// layout rather than listed, which is close enough for a stand-in.
#include "sim/set/palette.h"

#include <cmath>

#include "sim/set/live_set.h"

namespace corvalink::sim {

namespace {

constexpr int kHues = 14;
// Saturation and value of each palette row, brightest row first.
constexpr double kRowSaturation[] = {0.85, 0.55, 0.35, 0.6, 0.75};
constexpr double kRowValue[] = {1.0, 0.95, 0.85, 0.7, 0.55};

int channel(double v) { return static_cast<int>(std::lround(v * 255.0)); }

}  // namespace

int palette_rgb(int index) {
  index = ((index % kPaletteSize) + kPaletteSize) % kPaletteSize;
  const int row = index / kHues;
  const double hue = (index % kHues) * 360.0 / kHues;
  const double s = kRowSaturation[row], v = kRowValue[row];
  const double c = v * s;
  const double x = c * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
  const double m = v - c;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue / 60.0)) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  return (channel(r + m) << 16) | (channel(g + m) << 8) | channel(b + m);
}

}  // namespace corvalink::sim
