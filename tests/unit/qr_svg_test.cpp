// QR codes as SVG: the symbol size for the text, the quiet zone around it, one path drawing exactly
// the symbol's dark modules, and the same bytes for the same text. Decoding is qr_code_test's.
#include "platform/qr_svg.h"

#include "platform/qr_code.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvalink;

namespace {

struct DarkRun {
  int x;
  int y;
  int length;
};

struct Drawing {
  int side = 0;          // the viewBox's width and height, in modules
  int path_count = 0;
  std::vector<DarkRun> runs;  // the dark modules, as the path's subpaths draw them
};

// Reads back what qr_svg drew; fails the test when the document has another shape.
Drawing read_drawing(const std::string& svg) {
  Drawing d;
  std::smatch m;
  static const std::regex view_box(R"re(viewBox="0 0 (\d+) (\d+)")re");
  EXPECT_TRUE(std::regex_search(svg, m, view_box)) << svg;
  if (m.empty()) return d;
  EXPECT_EQ(m[1], m[2]) << "a square";
  d.side = std::stoi(m[1]);

  for (std::size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) ++d.path_count;
  // Cut by hand, not with a regex: libstdc++'s std::regex recurses once per character of a
  // match, and the largest symbol's path runs to tens of kilobytes.
  const std::string open = "<path fill=\"#000\" d=\"";
  const std::size_t begin = svg.find(open);
  const std::size_t end = begin == std::string::npos ? begin : svg.find("\"/>", begin + open.size());
  EXPECT_NE(end, std::string::npos) << svg;
  if (end == std::string::npos) return d;
  const std::string data = svg.substr(begin + open.size(), end - begin - open.size());
  static const std::regex run(R"re(M(\d+) (\d+)h(\d+)v1h-(\d+)z)re");
  std::size_t covered = 0;
  for (auto it = std::sregex_iterator(data.begin(), data.end(), run); it != std::sregex_iterator(); ++it) {
    const std::smatch& r = *it;
    EXPECT_EQ(r[3], r[4]) << "each subpath closes the square it opened";
    d.runs.push_back({std::stoi(r[1]), std::stoi(r[2]), std::stoi(r[3])});
    covered += static_cast<std::size_t>(r.length());
  }
  EXPECT_EQ(covered, data.size()) << "nothing but runs in the path: " << data;
  return d;
}

TEST(QrSvg, SymbolSizeFollowsTheTextLengthAtLevelM) {
  // Bytes a level-M symbol holds in 8-bit mode: version 1 (21 modules) 14, version 2 (25) 26,
  // version 40 (177) 2331.
  struct Case {
    const char* why;
    std::string text;
    int symbol_width;
  };
  const Case cases[] = {
      {"a short text fits version 1", "HELLO 123", 21},
      {"the most version 1 holds", std::string(14, 'a'), 21},
      {"one byte more needs version 2", std::string(15, 'a'), 25},
      {"the most version 2 holds", std::string(26, 'a'), 25},
      {"the most the largest symbol holds", std::string(2331, 'a'), 177},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Drawing d = read_drawing(qr_svg(c.text));
    EXPECT_EQ(d.side, c.symbol_width + 2 * kQrQuietZone);
  }
  EXPECT_THROW(qr_svg(std::string(2332, 'a')), std::runtime_error) << "past the largest symbol";
}

TEST(QrSvg, DarkModulesStayInsideTheQuietZoneInOnePath) {
  const std::string svg = qr_svg("http://192.168.1.20:8899/#pin=ABCDEF");
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" ", 0), 0u) << svg;
  EXPECT_TRUE(svg.ends_with("</svg>"));
  EXPECT_NE(svg.find("<rect width=\"" + std::to_string(read_drawing(svg).side) + "\""), std::string::npos)
      << "a light background under the whole drawing, quiet zone included";

  const Drawing d = read_drawing(svg);
  EXPECT_EQ(d.path_count, 1);
  ASSERT_FALSE(d.runs.empty());
  const int first = kQrQuietZone;
  const int last = d.side - kQrQuietZone - 1;
  int top_row_dark = 0, bottom_row_dark = 0, left_column_dark = 0, right_column_dark = 0;
  for (const DarkRun& r : d.runs) {
    SCOPED_TRACE("run at " + std::to_string(r.x) + "," + std::to_string(r.y));
    EXPECT_GE(r.x, first);
    EXPECT_LE(r.x + r.length - 1, last);
    EXPECT_GE(r.y, first);
    EXPECT_LE(r.y, last);
    EXPECT_GE(r.length, 1);
    top_row_dark += r.y == first ? 1 : 0;
    bottom_row_dark += r.y == last ? 1 : 0;
    left_column_dark += r.x == first ? 1 : 0;
    right_column_dark += r.x + r.length - 1 == last ? 1 : 0;
  }
  // The symbol touches the quiet zone on every side (its finder patterns sit in three corners),
  // so the zone is exactly kQrQuietZone modules wide, not more.
  EXPECT_GT(top_row_dark, 0);
  EXPECT_GT(bottom_row_dark, 0);
  EXPECT_GT(left_column_dark, 0);
  EXPECT_GT(right_column_dark, 0);
  // The top-left finder pattern's upper edge: seven dark modules from the zone's inner corner.
  const DarkRun& corner = d.runs.front();
  EXPECT_EQ(corner.x, first);
  EXPECT_EQ(corner.y, first);
  EXPECT_EQ(corner.length, 7);
}

TEST(QrSvg, TheRunsDrawExactlyTheSymbolsDarkModules) {
  const std::string url = "http://192.168.1.20:8787/?pin=1234";
  const QrSymbol symbol = encode_qr(url);
  const Drawing d = read_drawing(qr_svg(url));
  ASSERT_EQ(d.side, symbol.width + 2 * kQrQuietZone);
  std::vector<int> drawn(static_cast<std::size_t>(symbol.width * symbol.width), 0);
  for (const DarkRun& r : d.runs) {
    const int y = r.y - kQrQuietZone, first = r.x - kQrQuietZone, end = first + r.length;
    ASSERT_TRUE(y >= 0 && y < symbol.width && first >= 0 && end <= symbol.width) << "inside the symbol";
    for (int x = first; x < end; ++x) ++drawn[static_cast<std::size_t>(y * symbol.width + x)];
    EXPECT_FALSE(first > 0 && symbol.at(first - 1, y)) << "a whole run, not a piece of one, at " << r.x << "," << r.y;
    EXPECT_FALSE(end < symbol.width && symbol.at(end, y)) << "a whole run, not a piece of one, at " << r.x << "," << r.y;
  }
  for (int y = 0; y < symbol.width; ++y) {
    for (int x = 0; x < symbol.width; ++x) {
      EXPECT_EQ(drawn[static_cast<std::size_t>(y * symbol.width + x)], symbol.at(x, y) ? 1 : 0)
          << "module " << x << "," << y << " drawn once when dark, never when light";
    }
  }
}

TEST(QrSvg, SameTextSameBytes) {
  const std::string url = "http://10.0.0.5:8899/#pin=K7QMZ2";
  EXPECT_EQ(qr_svg(url), qr_svg(url));
  EXPECT_NE(qr_svg(url), qr_svg("http://10.0.0.5:8899/#pin=K7QMZ3"));
}

}  // namespace
