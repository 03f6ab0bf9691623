// QR code encoding: the text's codewords, their Reed-Solomon blocks, the modules they fill around
// the fixed patterns, and the mask a scanner reads best.
#include "platform/qr_code.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace corvalink {

namespace {

constexpr int kMaxVersion = 40;

// Level M by version (index 0 is version 1): error correction codewords in each block, and
// blocks. Every block has the same number of them; the data codewords are shared out so that the
// last blocks take one more when they do not divide evenly.
constexpr std::array<std::uint8_t, kMaxVersion> kEcCodewordsPerBlock = {
    10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
    26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28};
constexpr std::array<std::uint8_t, kMaxVersion> kBlocks = {
    1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
    17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49};

constexpr std::uint32_t kByteModeIndicator = 0b0100;
constexpr int kModeIndicatorBits = 4;
constexpr int kTerminatorBits = 4;
constexpr int kFirstVersionWithLongCount = 10;  // the byte count grows from 8 to 16 bits here
constexpr std::array<std::uint8_t, 2> kPadCodewords = {0xEC, 0x11};

// x^8 + x^4 + x^3 + x^2 + 1, the field every QR code's Reed-Solomon code works in.
constexpr unsigned kFieldPolynomial = 0x11D;
constexpr std::uint8_t kFieldGenerator = 2;

// Format information: level M's two bits are 00; BCH(15,5) protects them with the mask number,
// and the fixed XOR keeps the fifteen bits from ever being all light.
constexpr std::uint32_t kLevelMBits = 0b00;
constexpr std::uint32_t kFormatGenerator = 0x537;
constexpr int kFormatCheckBits = 10;
constexpr std::uint32_t kFormatXor = 0x5412;
// Version information, BCH(18,6): only from version 7, where scanners can no longer tell the
// version from the width they measure.
constexpr int kFirstVersionWithVersionInfo = 7;
constexpr std::uint32_t kVersionGenerator = 0x1F25;
constexpr int kVersionCheckBits = 12;

// Penalty weights for the four things that make a symbol hard to scan: long runs of one colour,
// 2x2 blocks of one colour, look-alikes of a finder pattern, and an unbalanced dark share.
constexpr int kRunPenalty = 3;
constexpr int kMinPenalisedRun = 5;
constexpr int kBlockPenalty = 3;
constexpr int kFinderLikePenalty = 40;
constexpr int kBalancePenalty = 10;
// Dark-light-dark-dark-dark-light-dark beside four light modules, either way round, as 11 bits.
constexpr int kFinderLikeLength = 11;
constexpr unsigned kFinderLikeBefore = 0b00001011101;
constexpr unsigned kFinderLikeAfter = 0b10111010000;

int width_of(int version) { return 17 + 4 * version; }

int count_bits(int version) { return version < kFirstVersionWithLongCount ? 8 : 16; }

// Modules left once the function patterns are drawn: the whole square less finders with their
// separators, timing, format areas and dark module, then the alignment patterns (those on the
// timing lines share modules with them) and the two version areas.
int codeword_capacity(int version) {
  int modules = (16 * version + 128) * version + 64;
  if (version >= 2) {
    const int aligns = version / 7 + 2;
    modules -= (25 * aligns - 10) * aligns - 55;
  }
  if (version >= kFirstVersionWithVersionInfo) modules -= 36;
  return modules / 8;  // the 0 to 7 modules left over stay light, before masking
}

int data_capacity(int version) {
  return codeword_capacity(version) - kEcCodewordsPerBlock[version - 1] * kBlocks[version - 1];
}

int smallest_version(std::size_t bytes) {
  for (int version = 1; version <= kMaxVersion; ++version) {
    const std::size_t needed = kModeIndicatorBits + count_bits(version) + 8 * bytes;
    if (needed <= static_cast<std::size_t>(data_capacity(version)) * 8) return version;
  }
  throw std::runtime_error("QR encoding failed: " + std::to_string(bytes) +
                           " bytes are more than the largest symbol holds");
}

std::vector<std::uint8_t> data_codewords(std::string_view text, int version) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(data_capacity(version)), 0);
  std::size_t bit = 0;
  const auto put = [&](std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++bit) {
      if ((value >> i) & 1) out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | 0x80u >> (bit % 8));
    }
  };
  put(kByteModeIndicator, kModeIndicatorBits);
  put(static_cast<std::uint32_t>(text.size()), count_bits(version));
  for (const char c : text) put(static_cast<unsigned char>(c), 8);
  // The terminator and the bits up to the next codeword are zeros, which `out` already holds.
  bit = std::min(bit + kTerminatorBits, out.size() * 8);
  for (std::size_t i = (bit + 7) / 8, pad = 0; i < out.size(); ++i, pad ^= 1) out[i] = kPadCodewords[pad];
  return out;
}

std::uint8_t field_multiply(std::uint8_t a, std::uint8_t b) {
  unsigned product = 0;
  for (int i = 7; i >= 0; --i) {
    product = (product << 1) ^ ((product >> 7) * kFieldPolynomial);
    if ((b >> i) & 1) product ^= a;
  }
  return static_cast<std::uint8_t>(product);
}

// (x - g^0)(x - g^1)...(x - g^(degree-1)), highest power first; its leading 1 is kept.
std::vector<std::uint8_t> generator_polynomial(int degree) {
  std::vector<std::uint8_t> poly{1};
  std::uint8_t root = 1;
  for (int i = 0; i < degree; ++i) {
    poly.push_back(0);
    for (std::size_t j = poly.size() - 1; j > 0; --j) poly[j] ^= field_multiply(poly[j - 1], root);
    root = field_multiply(root, kFieldGenerator);
  }
  return poly;
}

// The remainder of data(x) * x^degree divided by the generator: the block's check codewords.
std::vector<std::uint8_t> error_correction(const std::uint8_t* data, std::size_t size,
                                           const std::vector<std::uint8_t>& generator) {
  std::vector<std::uint8_t> remainder(generator.size() - 1, 0);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t factor = data[i] ^ remainder.front();
    remainder.erase(remainder.begin());
    remainder.push_back(0);
    for (std::size_t j = 0; j < remainder.size(); ++j) remainder[j] ^= field_multiply(generator[j + 1], factor);
  }
  return remainder;
}

// Blocks are interleaved codeword by codeword, so that a smudge spread over neighbouring
// modules costs each block a little rather than one block too much.
std::vector<std::uint8_t> final_codewords(const std::vector<std::uint8_t>& data, int version) {
  const std::size_t blocks = kBlocks[version - 1];
  const std::vector<std::uint8_t> generator = generator_polynomial(kEcCodewordsPerBlock[version - 1]);
  const std::size_t short_length = data.size() / blocks;
  const std::size_t first_long = blocks - data.size() % blocks;

  std::vector<std::size_t> starts;
  std::vector<std::vector<std::uint8_t>> checks;
  for (std::size_t b = 0, start = 0; b < blocks; ++b) {
    const std::size_t length = short_length + (b >= first_long ? 1 : 0);
    starts.push_back(start);
    checks.push_back(error_correction(data.data() + start, length, generator));
    start += length;
  }
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(codeword_capacity(version)));
  for (std::size_t i = 0; i <= short_length; ++i) {
    for (std::size_t b = 0; b < blocks; ++b) {
      if (i < short_length || b >= first_long) out.push_back(data[starts[b] + i]);
    }
  }
  for (std::size_t i = 0; i < checks.front().size(); ++i) {
    for (const auto& check : checks) out.push_back(check[i]);
  }
  return out;
}

// The first is always 6; the others are spread evenly, at an even spacing, back from width - 7.
// Version 32's spacing is the one that does not follow the rounding.
std::vector<int> alignment_centres(int version) {
  if (version == 1) return {};
  const int count = version / 7 + 2;
  const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  std::vector<int> centres(static_cast<std::size_t>(count));
  centres.front() = 6;
  for (int i = count - 1, at = width_of(version) - 7; i > 0; --i, at -= step) centres[static_cast<std::size_t>(i)] = at;
  return centres;
}

std::uint32_t with_bch(std::uint32_t data, std::uint32_t generator, int check_bits) {
  std::uint32_t remainder = data;
  for (int i = 0; i < check_bits; ++i) {
    remainder = (remainder << 1) ^ (((remainder >> (check_bits - 1)) & 1) ? generator : 0);
  }
  return data << check_bits | remainder;
}

bool masked(int mask, int x, int y) {
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
  }
}

class Grid {
 public:
  explicit Grid(int version)
      : version_(version),
        width_(width_of(version)),
        dark_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(width_), 0),
        function_(dark_.size(), 0) {
    draw_function_patterns();
  }

  int width() const { return width_; }
  bool dark(int x, int y) const { return dark_[index(x, y)] != 0; }

  // Data fills column pairs from the right, up one pair and down the next, around the patterns.
  void place(const std::vector<std::uint8_t>& codewords) {
    std::size_t bit = 0;
    for (int pair = width_ - 1; pair > 0; pair -= 2) {
      const int right = pair <= 6 ? pair - 1 : pair;  // the vertical timing line takes column 6
      const bool upward = ((right + 1) & 2) == 0;
      for (int step = 0; step < width_; ++step) {
        const int y = upward ? width_ - 1 - step : step;
        for (const int x : {right, right - 1}) {
          if (function_[index(x, y)]) continue;
          if (bit < codewords.size() * 8) dark_[index(x, y)] = static_cast<std::uint8_t>((codewords[bit / 8] >> (7 - bit % 8)) & 1);
          ++bit;
        }
      }
    }
  }

  // Twice applied is no mask at all, so one grid can try each in turn.
  void toggle_mask(int mask) {
    for (int y = 0; y < width_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (!function_[index(x, y)] && masked(mask, x, y)) dark_[index(x, y)] ^= 1;
      }
    }
    draw_format(mask);
  }

  QrSymbol release() && { return QrSymbol{width_, std::move(dark_)}; }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }

  void put(int x, int y, bool dark) {
    dark_[index(x, y)] = dark ? 1 : 0;
    function_[index(x, y)] = 1;
  }

  void draw_function_patterns() {
    for (int i = 0; i < width_; ++i) {
      put(6, i, i % 2 == 0);
      put(i, 6, i % 2 == 0);
    }
    draw_finder(3, 3);
    draw_finder(width_ - 4, 3);
    draw_finder(3, width_ - 4);
    const std::vector<int> centres = alignment_centres(version_);
    for (std::size_t i = 0; i < centres.size(); ++i) {
      for (std::size_t j = 0; j < centres.size(); ++j) {
        const bool under_finder = (i == 0 && j == 0) || (i == 0 && j + 1 == centres.size()) ||
                                  (i + 1 == centres.size() && j == 0);
        if (!under_finder) draw_alignment(centres[i], centres[j]);
      }
    }
    draw_format(0);  // claims the format areas; each mask tried redraws them
    draw_version();
    put(8, width_ - 8, true);
  }

  // With its light separator: the 9x9 square clipped by the symbol's edges.
  void draw_finder(int cx, int cy) {
    for (int dy = -4; dy <= 4; ++dy) {
      for (int dx = -4; dx <= 4; ++dx) {
        const int x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= width_ || y >= width_) continue;
        const int ring = std::max(std::abs(dx), std::abs(dy));
        put(x, y, ring != 2 && ring != 4);
      }
    }
  }

  void draw_alignment(int cx, int cy) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) put(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
    }
  }

  // Two copies, so that a scanner still finds one when a corner is damaged.
  void draw_format(int mask) {
    const std::uint32_t bits =
        with_bch(kLevelMBits << 3 | static_cast<std::uint32_t>(mask), kFormatGenerator, kFormatCheckBits) ^
        kFormatXor;
    const auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
    for (int i = 0; i <= 5; ++i) put(8, i, bit(i));
    put(8, 7, bit(6));
    put(8, 8, bit(7));
    put(7, 8, bit(8));
    for (int i = 9; i < 15; ++i) put(14 - i, 8, bit(i));
    for (int i = 0; i < 8; ++i) put(width_ - 1 - i, 8, bit(i));
    for (int i = 8; i < 15; ++i) put(8, width_ - 15 + i, bit(i));
  }

  void draw_version() {
    if (version_ < kFirstVersionWithVersionInfo) return;
    const std::uint32_t bits = with_bch(static_cast<std::uint32_t>(version_), kVersionGenerator, kVersionCheckBits);
    for (int i = 0; i < 18; ++i) {
      const bool dark = ((bits >> i) & 1) != 0;
      const int across = width_ - 11 + i % 3, along = i / 3;
      put(across, along, dark);
      put(along, across, dark);
    }
  }

  int version_;
  int width_;
  std::vector<std::uint8_t> dark_;
  std::vector<std::uint8_t> function_;
};

int penalty(const Grid& grid) {
  const int width = grid.width();
  int score = 0;
  for (int line = 0; line < width; ++line) {
    for (const bool across : {true, false}) {
      const auto dark = [&](int i) { return across ? grid.dark(i, line) : grid.dark(line, i); };
      int run = 1;
      unsigned window = dark(0) ? 1 : 0;
      for (int i = 1; i <= width; ++i) {
        if (i < width && dark(i) == dark(i - 1)) {
          ++run;
        } else {
          if (run >= kMinPenalisedRun) score += kRunPenalty + run - kMinPenalisedRun;
          run = 1;
        }
        if (i == width) break;
        window = ((window << 1) | (dark(i) ? 1u : 0u)) & ((1u << kFinderLikeLength) - 1);
        if (i + 1 >= kFinderLikeLength && (window == kFinderLikeBefore || window == kFinderLikeAfter)) {
          score += kFinderLikePenalty;
        }
      }
    }
  }
  int dark_count = 0;
  for (int y = 0; y < width; ++y) {
    for (int x = 0; x < width; ++x) {
      dark_count += grid.dark(x, y) ? 1 : 0;
      if (x + 1 == width || y + 1 == width) continue;
      const bool c = grid.dark(x, y);
      if (grid.dark(x + 1, y) == c && grid.dark(x, y + 1) == c && grid.dark(x + 1, y + 1) == c) score += kBlockPenalty;
    }
  }
  // Every whole 5% the dark share strays from half costs the same again.
  const int total = width * width;
  score += kBalancePenalty * (std::abs(dark_count * 20 - total * 10) / total);
  return score;
}

Grid unmasked_symbol(std::string_view text) {
  const int version = smallest_version(text.size());
  Grid grid(version);
  grid.place(final_codewords(data_codewords(text, version), version));
  return grid;
}

}  // namespace

QrSymbol encode_qr(std::string_view text) {
  Grid grid = unmasked_symbol(text);
  int best_mask = 0;
  int best_score = std::numeric_limits<int>::max();
  for (int mask = 0; mask < kQrMaskCount; ++mask) {
    grid.toggle_mask(mask);
    const int score = penalty(grid);
    if (score < best_score) {
      best_score = score;
      best_mask = mask;
    }
    grid.toggle_mask(mask);
  }
  grid.toggle_mask(best_mask);
  return std::move(grid).release();
}

QrSymbol encode_qr(std::string_view text, int mask) {
  if (mask < 0 || mask >= kQrMaskCount) throw std::out_of_range("no QR mask " + std::to_string(mask));
  Grid grid = unmasked_symbol(text);
  grid.toggle_mask(mask);
  return std::move(grid).release();
}

}  // namespace corvalink
