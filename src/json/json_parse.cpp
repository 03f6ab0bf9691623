// Json::parse: a strict recursive-descent parser that builds values in place. It reads only
// inside the given string_view (the text need not be zero-terminated).
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "json/json.h"
#include "json/thread_scratch.h"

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

// Where the elements and members of the containers being parsed wait until their container
// closes, so that each array and object is allocated once, at its final size. One per thread,
// reused from parse to parse; storage above this many bytes is handed back after a parse so
// that one huge reply does not pin its size for the thread's life.
constexpr std::size_t kKeptScratchBytes = 256u << 10;

struct Scratch {
  std::vector<Json> elements;
  JsonObject::Members members;

  void trim() {
    if (elements.capacity() * sizeof(Json) > kKeptScratchBytes) std::vector<Json>().swap(elements);
    if (members.capacity() * sizeof(JsonObject::value_type) > kKeptScratchBytes) JsonObject::Members().swap(members);
  }
};

}  // namespace

class JsonParser {
 public:
  JsonParser(std::string_view text, Scratch& scratch) : s_(text.data()), n_(text.size()), scratch_(scratch) {}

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
        parse_string(out.v_.emplace<std::string>());
        return;
      default:
        break;
    }
    if (parse_literal(out)) return;
    parse_number(out);
  }

  // Whether the next value is an array or object, which reaches for the scratch storage while it
  // is read; a scalar never does, so it can be read straight into a scratch slot. Leaves the
  // checks and their messages to parse_value.
  bool opens_container() {
    skip_ws();
    return i_ < n_ && (s_[i_] == '{' || s_[i_] == '[');
  }

  void parse_object(Json& out, int depth) {
    ++i_;
    skip_ws();
    if (i_ < n_ && s_[i_] == '}') {
      ++i_;
      out.v_.emplace<JsonObject>();
      return;
    }
    auto& members = scratch_.members;
    const std::size_t mark = members.size();
    for (;;) {
      skip_ws();
      // The member is made in place; its slot is found again by index after a nested
      // container, which may have moved the scratch storage.
      const std::size_t slot = members.size();
      parse_string(members.emplace_back().first);
      skip_ws();
      if (i_ >= n_ || s_[i_] != ':') fail("Expected ':'");
      ++i_;
      if (opens_container()) {
        Json value;
        parse_value(value, depth + 1);
        members[slot].second = std::move(value);
      } else {
        parse_value(members[slot].second, depth + 1);
      }
      skip_ws();
      if (i_ >= n_) fail("Expected ',' or '}'");
      const char c = s_[i_++];
      if (c == ',') continue;
      if (c == '}') break;
      fail("Expected ',' or '}'");
    }
    const auto first = members.begin() + static_cast<std::ptrdiff_t>(mark);
    JsonObject::Members own(std::make_move_iterator(first), std::make_move_iterator(members.end()));
    members.erase(first, members.end());
    out.v_.emplace<JsonObject>(JsonObject::from_members(std::move(own)));
  }

  void parse_array(Json& out, int depth) {
    ++i_;
    skip_ws();
    if (i_ < n_ && s_[i_] == ']') {
      ++i_;
      out.v_.emplace<JsonArray>();
      return;
    }
    auto& elements = scratch_.elements;
    const std::size_t mark = elements.size();
    for (;;) {
      if (opens_container()) {
        Json element;
        parse_value(element, depth + 1);
        elements.push_back(std::move(element));
      } else {
        parse_value(elements.emplace_back(), depth + 1);
      }
      skip_ws();
      if (i_ >= n_) fail("Expected ',' or ']'");
      const char c = s_[i_++];
      if (c == ',') continue;
      if (c == ']') break;
      fail("Expected ',' or ']'");
    }
    const auto first = elements.begin() + static_cast<std::ptrdiff_t>(mark);
    out.v_.emplace<JsonArray>(std::make_move_iterator(first), std::make_move_iterator(elements.end()));
    elements.erase(first, elements.end());
  }

  // Literals need nothing after them: "nullx" reads null and leaves the x to the caller.
  bool parse_literal(Json& out) {
    const std::size_t left = n_ - i_;
    if (left >= 4 && std::memcmp(s_ + i_, "true", 4) == 0) {
      out.v_.emplace<bool>(true);
      i_ += 4;
      return true;
    }
    if (left >= 5 && std::memcmp(s_ + i_, "false", 5) == 0) {
      out.v_.emplace<bool>(false);
      i_ += 5;
      return true;
    }
    if (left >= 4 && std::memcmp(s_ + i_, "null", 4) == 0) {
      out.v_.emplace<std::monostate>();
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
    bool fractional = false;
    if (s_[i] == '-') ++i;
    while (i < n_ && is_digit(s_[i])) ++i;
    if (i < n_ && s_[i] == '.') {
      fractional = true;
      ++i;
      while (i < n_ && is_digit(s_[i])) ++i;
    }
    if (i < n_ && (s_[i] == 'e' || s_[i] == 'E')) {
      fractional = true;
      ++i;
      if (i < n_ && (s_[i] == '+' || s_[i] == '-')) ++i;
      while (i < n_ && is_digit(s_[i])) ++i;
    }
    i_ = i;
    const char* b = s_ + start;
    const char* e = s_ + i;
    if (!fractional) {
      // Same results as strtoll base 10 on this text: fails for a lone "-" and out of range.
      std::int64_t v = 0;
      const auto r = std::from_chars(b, e, v);
      if (r.ec == std::errc() && r.ptr == e) {
        out.v_.emplace<std::int64_t>(v);
        return;
      }
    }
    out.v_.emplace<double>(to_number(b, e));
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
  Scratch& scratch_;
};

Json Json::parse(std::string_view text) {
  Scratch& scratch = thread_scratch<Scratch>();
  // A failed parse leaves its unfinished containers' parts behind: drop them.
  const std::size_t elements = scratch.elements.size();
  const std::size_t members = scratch.members.size();
  try {
    Json value = JsonParser(text, scratch).document();
    scratch.trim();
    return value;
  } catch (...) {
    scratch.elements.resize(elements);
    scratch.members.resize(members);
    scratch.trim();
    throw;
  }
}

}  // namespace corvalink
