// The QR encoder judged by code it shares nothing with: zbar must read back exactly the bytes
// given, from the smallest level-M symbol that holds them, and libqrencode must lay out the same
// modules. The second catches what a decoder forgives: its error correction reads through a
// wrong format bit or pad codeword.
#include "platform/qr_code.h"

#include <gtest/gtest.h>
#include <qrencode.h>
#include <zbar.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvalink;
using namespace zbar;  // its C header declares everything in this namespace under C++

namespace {

constexpr int kPixelsPerModule = 3;
constexpr int kQuietModules = 4;
constexpr unsigned char kLight = 0xFF;
constexpr unsigned char kDark = 0x00;

// Bytes a level-M symbol holds in 8-bit mode, version 1 first, as the QR standard tabulates them.
constexpr int kLevelMByteCapacity[] = {
    14,   26,   42,   62,   84,   106,  122,  152,  180,  213,  251,  287,  331,  362,
    412,  450,  504,  560,  624,  666,  711,  779,  857,  911,  997,  1059, 1125, 1190,
    1264, 1370, 1452, 1538, 1628, 1722, 1809, 1911, 1989, 2099, 2213, 2331};
constexpr int kMaxVersion = static_cast<int>(std::size(kLevelMByteCapacity));

int width_of(int version) { return 17 + 4 * version; }

struct ScannerFree {
  void operator()(zbar_image_scanner_t* scanner) const { zbar_image_scanner_destroy(scanner); }
};
struct ImageFree {
  void operator()(zbar_image_t* image) const { zbar_image_destroy(image); }
};
struct QrcodeFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

// Everything zbar reads in the symbol, printed as a camera would see it: light around, a few
// pixels to a module.
std::vector<std::string> scan(const QrSymbol& symbol) {
  const int side = (symbol.width + 2 * kQuietModules) * kPixelsPerModule;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), kLight);
  for (int py = 0; py < side; ++py) {
    for (int px = 0; px < side; ++px) {
      const int x = px / kPixelsPerModule - kQuietModules;
      const int y = py / kPixelsPerModule - kQuietModules;
      if (x < 0 || y < 0 || x >= symbol.width || y >= symbol.width || !symbol.at(x, y)) continue;
      pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(side) + static_cast<std::size_t>(px)] = kDark;
    }
  }

  const std::unique_ptr<zbar_image_scanner_t, ScannerFree> scanner(zbar_image_scanner_create());
  zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  // The bytes as encoded: otherwise zbar guesses a character set and converts them.
  zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  const std::unique_ptr<zbar_image_t, ImageFree> image(zbar_image_create());
  zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image.get(), static_cast<unsigned>(side), static_cast<unsigned>(side));
  zbar_image_set_data(image.get(), pixels.data(), pixels.size(), nullptr);
  zbar_scan_image(scanner.get(), image.get());

  std::vector<std::string> found;
  for (const zbar_symbol_t* s = zbar_image_first_symbol(image.get()); s; s = zbar_symbol_next(s)) {
    found.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
  }
  return found;
}

// Printable and never the same byte for long, so the data modules carry real variety.
std::string text_of_length(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>('!' + (i * 37) % 94);
  return text;
}

std::string every_byte() {
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  return text;
}

TEST(QrCode, ZbarReadsBackExactlyTheText) {
  struct Case {
    const char* why;
    std::string text;
    int version;
  };
  const Case cases[] = {
      {"one byte", "a", 1},
      {"the pairing URL", "http://192.168.1.20:8787/?pin=1234", 3},
      {"UTF-8 goes as its bytes", "\xc3\x9cn\xc3\xaf""c\xc3\xb8""d\xc3\xa9 \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 2},
      {"every byte value, NUL and 0xFF included", every_byte(), 12},
      {"near the largest symbol", text_of_length(2300), 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const QrSymbol symbol = encode_qr(c.text);
    EXPECT_EQ(symbol.width, width_of(c.version));
    EXPECT_EQ(scan(symbol), std::vector<std::string>{c.text});
  }
}

TEST(QrCode, EachVersionHoldsItsCapacityAndNotOneByteMore) {
  for (int version = 1; version <= kMaxVersion; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const int capacity = kLevelMByteCapacity[version - 1];
    const std::string full = text_of_length(capacity);
    const QrSymbol symbol = encode_qr(full);
    EXPECT_EQ(symbol.width, width_of(version));
    EXPECT_EQ(scan(symbol), std::vector<std::string>{full});

    const std::string over = text_of_length(capacity + 1);
    if (version == kMaxVersion) {
      EXPECT_THROW(encode_qr(over), std::runtime_error);
    } else {
      EXPECT_EQ(encode_qr(over).width, width_of(version + 1));
    }
  }
}

TEST(QrCode, EveryMaskReadsBack) {
  const std::string text = text_of_length(150);  // version 8: version information drawn too
  for (int mask = 0; mask < kQrMaskCount; ++mask) {
    SCOPED_TRACE("mask " + std::to_string(mask));
    EXPECT_EQ(scan(encode_qr(text, mask)), std::vector<std::string>{text});
  }
  EXPECT_THROW(encode_qr(text, -1), std::out_of_range);
  EXPECT_THROW(encode_qr(text, kQrMaskCount), std::out_of_range);
}

// The two encoders may score the masks differently, so libqrencode's symbol is matched against
// this one's under each mask in turn.
TEST(QrCode, SameModulesAsLibqrencodeUnderTheMaskItChose) {
  std::vector<std::string> texts = {every_byte()};
  for (const int capacity : kLevelMByteCapacity) texts.push_back(text_of_length(capacity));
  for (const std::string& text : texts) {
    SCOPED_TRACE(std::to_string(text.size()) + " bytes");
    const std::unique_ptr<QRcode, QrcodeFree> theirs(QRcode_encodeData(
        static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
    ASSERT_TRUE(theirs);
    std::vector<std::uint8_t> their_dark(static_cast<std::size_t>(theirs->width * theirs->width));
    for (std::size_t i = 0; i < their_dark.size(); ++i) their_dark[i] = theirs->data[i] & 1;  // the rest is roles

    bool matched = false;
    for (int mask = 0; mask < kQrMaskCount && !matched; ++mask) {
      const QrSymbol ours = encode_qr(text, mask);
      matched = ours.width == theirs->width && ours.dark == their_dark;
    }
    EXPECT_TRUE(matched);
  }
}

}  // namespace
