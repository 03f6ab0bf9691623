// Json::parse: a strict recursive-descent parser that builds values in place. It reads only
// inside the given string_view (the text need not be zero-terminated).
#include <array>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "json/json.h"

namespace corvalink {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// strtod on exactly [b, e): the text is copied so that strtod cannot read past it. A text with no
// number in it is 0, as the C standard has it (MinGW's strtod gives -0 for "-").
double strtod_range(const char* b, const char* e) {
  const std::size_t len = static_cast<std::size_t>(e - b);
  char small[64];
  std::string big;
  char* buf = small;
  if (len >= sizeof small) {
    big.assign(b, len);
    buf = big.data();
  } else {
    std::memcpy(small, b, len);
    small[len] = '\0';
  }
  char* end = nullptr;
  const double d = std::strtod(buf, &end);
  return end == buf ? 0.0 : d;
}

// A container this many parts below half its reservation is shrunk to fit.
constexpr std::size_t kSlackParts = 4;

// Decimal digits that always fit an int64 (10^18 - 1 < 2^63).
constexpr std::size_t kExactDigits = 18;
// A decimal m x 10^k is read with one multiply or divide when m and 10^|k| are both exact as
// doubles: m at most 2^53, |k| at most 22 (the exponent is summed only up to four digits).
constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;
constexpr int kExactPower = 22;
constexpr std::size_t kExactExponentDigits = 4;
constexpr double kPowersOfTen[kExactPower + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Converts the scanned number text [b, e) the way strtod would. from_chars gives strtod's
// correctly rounded value for every text it accepts; the texts it declines (a lone "-", "-.",
// overflow, underflow) go to strtod. A literal too large for a double stays ±infinity, so that
// readers can tell 1e999 from 0 (the writer prints it as 0, so no text holds an infinity).
double to_number(const char* b, const char* e) {
  double d = 0.0;
  const auto r = std::from_chars(b, e, d);
  if (r.ec != std::errc()) d = strtod_range(b, e);
  return d;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp <= 0xFFFF) {
    const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

}  // namespace

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : s_(text.data()), n_(text.size()) {}

  Json document() {
    Json value;
    parse_value(value, 0);
    skip_ws();
    if (i_ != n_) fail("Trailing characters in JSON");
    return value;
  }

 private:
  void skip_ws() {
    while (i_ < n_ && is_ws(s_[i_])) ++i_;
  }

  void parse_value(Json& out, int depth) {
    if (depth > Json::kMaxDepth) fail("JSON nesting too deep");
    skip_ws();
    if (i_ >= n_) fail("Unexpected end of JSON");
    switch (s_[i_]) {
      case '{':
        parse_object(out, depth);
        return;
      case '[':
        parse_array(out, depth);
        return;
      case '"':
        parse_string(out.become_string());
        return;
      default:
        break;
    }
    if (parse_literal(out)) return;
    parse_number(out);
  }

  // Each container is built in its own vector, reserved at the size of the last container of
  // its kind closed at the same depth: the objects of one array mostly share a shape, so most
  // containers are allocated once at their final size and their parts never move. A container
  // that ends far below its reservation gives the slack back.
  template <typename Parts>
  void close_parts(Parts& parts, std::uint32_t& last_size) {
    last_size = static_cast<std::uint32_t>(parts.size());
    if (parts.capacity() > 2 * parts.size() + kSlackParts) parts.shrink_to_fit();
  }

  void parse_object(Json& out, int depth) {
    ++i_;
    skip_ws();
    if (i_ < n_ && s_[i_] == '}') {
      ++i_;
      out = JsonObject{};
      return;
    }
    JsonObject::Members members;
    members.reserve(last_object_size_[depth]);
    for (;;) {
      skip_ws();
      auto& member = members.emplace_back();
      parse_key(member.first);
      skip_ws();
      if (i_ >= n_ || s_[i_] != ':') fail("Expected ':'");
      ++i_;
      parse_value(member.second, depth + 1);
      skip_ws();
      if (i_ >= n_) fail("Expected ',' or '}'");
      const char c = s_[i_++];
      if (c == ',') continue;
      if (c == '}') break;
      fail("Expected ',' or '}'");
    }
    close_parts(members, last_object_size_[depth]);
    out = JsonObject::from_members(std::move(members));
  }

  void parse_array(Json& out, int depth) {
    ++i_;
    skip_ws();
    if (i_ < n_ && s_[i_] == ']') {
      ++i_;
      out = JsonArray{};
      return;
    }
    JsonArray elements;
    elements.reserve(last_array_size_[depth]);
    for (;;) {
      parse_value(elements.emplace_back(), depth + 1);
      skip_ws();
      if (i_ >= n_) fail("Expected ',' or ']'");
      const char c = s_[i_++];
      if (c == ',') continue;
      if (c == ']') break;
      fail("Expected ',' or ']'");
    }
    close_parts(elements, last_array_size_[depth]);
    out = std::move(elements);
  }

  // Literals need nothing after them: "nullx" reads null and leaves the x to the caller.
  bool parse_literal(Json& out) {
    const std::size_t left = n_ - i_;
    if (left >= 4 && std::memcmp(s_ + i_, "true", 4) == 0) {
      out.become(true);
      i_ += 4;
      return true;
    }
    if (left >= 5 && std::memcmp(s_ + i_, "false", 5) == 0) {
      out.become(false);
      i_ += 5;
      return true;
    }
    if (left >= 4 && std::memcmp(s_ + i_, "null", 4) == 0) {
      out.reset();
      i_ += 4;
      return true;
    }
    return false;
  }

  // Number: -? digits* (. digits*)? ([eE] [+-]? digits*)?, every part may be empty.
  void parse_number(Json& out) {
    if (s_[i_] != '-' && !is_digit(s_[i_])) fail("Invalid JSON token");
    const std::size_t start = i_;
    std::size_t i = i_;
    const bool negative = s_[i] == '-';
    if (negative) ++i;
    // The digits, integer part then fraction, are summed while they are scanned; the sum is
    // used only while it cannot have overflowed (kExactDigits).
    std::uint64_t mantissa = 0;
    std::size_t digits = 0;
    while (i < n_ && is_digit(s_[i])) mantissa = mantissa * 10 + static_cast<unsigned>(s_[i++] - '0'), ++digits;
    bool fractional = false;
    std::size_t fraction_digits = 0;
    if (i < n_ && s_[i] == '.') {
      fractional = true;
      ++i;
      for (; i < n_ && is_digit(s_[i]); ++i, ++fraction_digits) {
        mantissa = mantissa * 10 + static_cast<unsigned>(s_[i] - '0');
      }
      digits += fraction_digits;
    }
    // The exponent as written is summed over its first kExactExponentDigits digits only, so that
    // no length of it overflows; a longer one is left to strtod.
    int exponent = 0;
    bool exponent_exact = true;
    if (i < n_ && (s_[i] == 'e' || s_[i] == 'E')) {
      fractional = true;
      ++i;
      const bool down = i < n_ && s_[i] == '-';
      if (i < n_ && (s_[i] == '+' || s_[i] == '-')) ++i;
      int written = 0;
      const std::size_t from = i;
      for (; i < n_ && is_digit(s_[i]); ++i) {
        if (i - from < kExactExponentDigits) written = written * 10 + (s_[i] - '0');
      }
      exponent_exact = i - from <= kExactExponentDigits;
      exponent = down ? -written : written;
    }
    i_ = i;
    const bool exact = digits > 0 && digits <= kExactDigits;
    // Only an exact mantissa has at most kExactDigits fraction digits to take off the exponent.
    if (exact) exponent -= static_cast<int>(fraction_digits);
    if (!fractional && exact) {
      const auto v = static_cast<std::int64_t>(mantissa);
      out.become(negative ? -v : v);
      return;
    }
    if (fractional && exact && exponent_exact && mantissa <= kExactMantissa && exponent >= -kExactPower &&
        exponent <= kExactPower) {
      // Both operands are exact doubles, so the one rounding of the multiply or divide gives the
      // correctly rounded value, the same as strtod's.
      double d = static_cast<double>(mantissa);
      d = exponent < 0 ? d / kPowersOfTen[-exponent] : d * kPowersOfTen[exponent];
      out.become(negative ? -d : d);
      return;
    }
    const char* b = s_ + start;
    const char* e = s_ + i;
    if (!fractional) {
      // Same results as strtoll base 10 on this text: fails for a lone "-" and out of range.
      std::int64_t v = 0;
      const auto r = std::from_chars(b, e, v);
      if (r.ec == std::errc() && r.ptr == e) {
        out.become(v);
        return;
      }
    }
    out.become(to_number(b, e));
  }

  // A member's name: straight from the text when it has no escape, as nearly every name has;
  // otherwise read as a string first.
  void parse_key(JsonKey& out) {
    if (i_ < n_ && s_[i_] == '"') {
      const std::size_t j = find_quote_or_backslash(i_ + 1);
      if (j < n_ && s_[j] == '"') {
        out.assign(std::string_view(s_ + i_ + 1, j - i_ - 1));
        i_ = j + 1;
        return;
      }
    }
    std::string text;
    parse_string(text);
    out.assign(text);
  }

  // Reads a quoted string into `out` (empty on entry). A string without escapes, by far the
  // most common, is copied in one assign at its final size.
  void parse_string(std::string& out) {
    std::size_t i = i_;
    if (i >= n_ || s_[i] != '"') fail("Expected '\"'");
    ++i;
    for (;;) {
      const std::size_t j = find_quote_or_backslash(i);
      out.append(s_ + i, j - i);
      if (j >= n_) fail("Unterminated string");
      if (s_[j] == '"') {
        i_ = j + 1;
        return;
      }
      if (j + 1 >= n_) fail("Unterminated escape");
      const char c = s_[j + 1];
      i = j + 2;
      switch (c) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = parse_hex4(i);
          if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n_ && s_[i] == '\\' && s_[i + 1] == 'u') {
            i += 2;
            const std::uint32_t low = parse_hex4(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              // Not a pair: the high surrogate goes out alone, then the second escape.
              append_utf8(out, cp);
              cp = low;
            }
          }
          append_utf8(out, cp);
          break;
        }
        default:
          out.push_back(c);  // \" \\ \/ and any other byte stand for themselves
          break;
      }
    }
  }

  // The offset of the first '"' or '\\' at or after `i`, or n_. Eight bytes are tested at a time
  // (a byte equal to c is a zero byte of w ^ c...c; the lowest flagged byte is exact).
  std::size_t find_quote_or_backslash(std::size_t i) const {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
      constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
      for (; n_ - i >= 8; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s_ + i, 8);
        const std::uint64_t q = w ^ (kOnes * '"');
        const std::uint64_t b = w ^ (kOnes * '\\');
        const std::uint64_t hit = (((q - kOnes) & ~q) | ((b - kOnes) & ~b)) & kHighs;
        if (hit != 0) return i + static_cast<std::size_t>(std::countr_zero(hit) >> 3);
      }
    }
    while (i < n_ && s_[i] != '"' && s_[i] != '\\') ++i;
    return i;
  }

  std::uint16_t parse_hex4(std::size_t& pos) {
    if (pos > n_ || n_ - pos < 4) fail("Invalid unicode escape");
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = s_[pos + k];
      unsigned d;
      if (c >= '0' && c <= '9')
        d = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        d = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        d = static_cast<unsigned>(c - 'A' + 10);
      else
        fail("Bad hex digit");
      v = v * 16 + d;
    }
    pos += 4;
    return static_cast<std::uint16_t>(v);
  }

  const char* const s_;
  const std::size_t n_;
  std::size_t i_ = 0;
  // By depth, the size of the last object and array closed there (containers sit at depths
  // 0..kMaxDepth; a value one deeper is refused before it is read).
  std::array<std::uint32_t, Json::kMaxDepth + 1> last_object_size_{};
  std::array<std::uint32_t, Json::kMaxDepth + 1> last_array_size_{};
};

Json Json::parse(std::string_view text) { return JsonParser(text).document(); }

}  // namespace corvalink
