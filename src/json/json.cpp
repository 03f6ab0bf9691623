// Json: accessors, lenient readers and the compact writer (the parser is in json_parse.cpp).
#include "json/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <map>
#include <type_traits>

#include "json/thread_scratch.h"
#include "json/utf8.h"

namespace corvalink {

// Arrays grow by moving their elements; a throwing move would make std::vector copy instead.
static_assert(std::is_nothrow_move_constructible_v<Json>);

namespace {

// Bytes the writer must not copy as they are: control bytes, the quote, the backslash.
constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

struct EscapeTable {
  bool t[256];
  constexpr EscapeTable() : t() {
    for (int c = 0; c < 256; ++c) t[c] = needs_escape(static_cast<unsigned char>(c));
  }
};
constexpr EscapeTable kEscape;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Storage

Json::Json(const Json& other) : kind_(other.kind_) {
  switch (kind_) {
    case kString: new (&u_.s) std::string(other.u_.s); break;
    case kArray: new (&u_.a) JsonArray(other.u_.a); break;
    case kObject: new (&u_.o) JsonObject(other.u_.o); break;
    default: copy_scalar(other); break;
  }
}

void Json::move_owned(Json& other) noexcept {
  switch (kind_) {
    case kString: new (&u_.s) std::string(std::move(other.u_.s)); break;
    case kArray: new (&u_.a) JsonArray(std::move(other.u_.a)); break;
    case kObject: new (&u_.o) JsonObject(std::move(other.u_.o)); break;
    default: break;
  }
}

void Json::destroy_owned() noexcept {
  switch (kind_) {
    case kString: u_.s.~basic_string(); break;
    case kArray: u_.a.~JsonArray(); break;
    case kObject: u_.o.~JsonObject(); break;
    default: break;
  }
}

void Json::wrong_kind(Kind wanted) const {
  static constexpr const char* kNames[] = {"null", "bool", "int", "number", "string", "array", "object"};
  throw std::logic_error(std::string("Json holds ") + kNames[kind_] + ", not " + kNames[wanted]);
}

bool operator==(const Json& a, const Json& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Json::kNull: return true;
    case Json::kBool: return a.u_.b == b.u_.b;
    case Json::kInt: return a.u_.i == b.u_.i;
    case Json::kNumber: return a.u_.d == b.u_.d;
    case Json::kString: return a.u_.s == b.u_.s;
    case Json::kArray: return a.u_.a == b.u_.a;
    case Json::kObject: return a.u_.o == b.u_.o;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Accessors

const Json& Json::at(std::string_view key) const {
  static const Json null_j;
  if (kind_ != kObject) return null_j;
  auto it = u_.o.find(key);
  return it == u_.o.end() ? null_j : it->second;
}

Json& Json::operator[](std::string_view key) {
  if (!is_object()) {
    // The key may point into the content about to be discarded: own it first.
    JsonKey owned(key);
    *this = JsonObject{};
    return u_.o.emplace(std::move(owned), Json()).first->second;
  }
  return u_.o[key];
}

void Json::push_back(Json value) {
  if (!is_array()) *this = JsonArray{};
  u_.a.push_back(std::move(value));
}

const std::string& Json::as_string() const {
  static const std::string empty;
  return kind_ == kString ? u_.s : empty;
}

std::string Json::as_string_or(const std::string& def) const {
  return kind_ == kString ? u_.s : def;
}

std::int64_t Json::as_int(std::int64_t def) const {
  switch (kind_) {
    case kInt:
      return u_.i;
    case kBool:
      return u_.b ? 1 : 0;
    case kNumber: {
      // Truncation toward zero; values outside the int64 range clamp to its ends and NaN reads
      // as 0, the same value the writer gives a non-finite number. 2^63 is exact as a double.
      const double d = u_.d;
      if (std::isnan(d)) return 0;
      constexpr double kTwo63 = 9223372036854775808.0;
      if (d >= kTwo63) return std::numeric_limits<std::int64_t>::max();
      if (d < -kTwo63) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(d);
    }
    default:
      return def;
  }
}

double Json::as_number(double def) const {
  switch (kind_) {
    case kNumber:
      return u_.d;
    case kInt:
      return static_cast<double>(u_.i);
    default:
      return def;
  }
}

bool Json::as_bool(bool def) const {
  switch (kind_) {
    case kBool:
      return u_.b;
    case kInt:
      return u_.i != 0;
    default:
      return def;
  }
}

std::size_t Json::size() const {
  if (kind_ == kArray) return u_.a.size();
  if (kind_ == kObject) return u_.o.size();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Writes straight into a buffer string's storage: the whole size() of the buffer is working
// space, grown ahead by doubling; bytes are stored through a cursor and size() tells how many
// were written. This spares the capacity check and call of one std::string::append or
// push_back per token.
class Sink {
 public:
  explicit Sink(std::string& buffer) : s_(buffer) {
    if (s_.size() < 256) s_.resize(std::max<std::size_t>(s_.capacity(), 256));
    p_ = s_.data();
    lim_ = s_.data() + s_.size();
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Makes room for n more bytes at the cursor.
  char* need(std::size_t n) {
    if (static_cast<std::size_t>(lim_ - p_) < n) grow(n);
    return p_;
  }
  void advance_to(char* p) { p_ = p; }
  void put(char c) {
    *need(1) = c;
    ++p_;
  }
  void put(const char* bytes, std::size_t n) {
    std::memcpy(need(n), bytes, n);
    p_ += n;
  }
  std::size_t size() const { return static_cast<std::size_t>(p_ - s_.data()); }

 private:
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t used = size();
    s_.resize(std::max(s_.size() * 2, used + n));
    p_ = s_.data() + used;
    lim_ = s_.data() + s_.size();
  }

  std::string& s_;
  char* p_;
  char* lim_;
};

// A quoted string with the documented escapes. Strings hold whatever bytes a client or Live
// sent, but the text written must be valid UTF-8: a browser fails the whole WebSocket
// connection on one ill-formed text frame. So well-formed characters are copied unchanged and
// each ill-formed subpart becomes U+FFFD; the slash stays bare.
void write_escaped(Sink& sink, std::string_view str) {
  static constexpr char kHex[] = "0123456789abcdef";
  // "\u00XX" is the longest form of one byte (U+FFFD replaces at least one byte with three).
  char* p = sink.need(str.size() * 6 + 2);
  *p++ = '"';
  for (std::size_t i = 0; i < str.size(); ++i) {
    const char ch = str[i];
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      const Utf8Unit unit = utf8_unit(str, i);
      if (unit.valid) {
        std::memcpy(p, str.data() + i, unit.len);
        p += unit.len;
      } else {
        std::memcpy(p, kUtf8Replacement.data(), kUtf8Replacement.size());
        p += kUtf8Replacement.size();
      }
      i += unit.len - 1;
      continue;
    }
    if (!kEscape.t[c]) {
      *p++ = ch;
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '\b': *p++ = 'b'; break;
      case '\t': *p++ = 't'; break;
      case '\n': *p++ = 'n'; break;
      case '\f': *p++ = 'f'; break;
      case '\r': *p++ = 'r'; break;
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      default:  // "\u%04x"
        p[0] = 'u', p[1] = '0', p[2] = '0', p[3] = kHex[c >> 4], p[4] = kHex[c & 0xF];
        p += 5;
        break;
    }
  }
  *p++ = '"';
  sink.advance_to(p);
}

void write_number(Sink& sink, double d) {
  char* p = sink.need(32);  // "%.12g" needs at most 19 bytes: -1.23456789012e-308
  if (!std::isfinite(d)) {
    *p = '0';
    sink.advance_to(p + 1);
    return;
  }
  const auto whole = static_cast<std::int64_t>(d > -1e12 && d < 1e12 ? d : 0.0);
  if (static_cast<double>(whole) == d && !(whole == 0 && std::signbit(d))) {
    // Integral and below 1e12: "%.12g" prints all the digits and no point, like an integer.
    sink.advance_to(std::to_chars(p, p + 32, whole).ptr);
  } else {
    // Same text as printf("%.12g"): general format, 12 significant digits, no locale.
    sink.advance_to(std::to_chars(p, p + 32, d, std::chars_format::general, 12).ptr);
  }
}

void write_value(Sink& sink, const Json& j);

bool keys_valid_utf8(const JsonObject& o) {
  return std::all_of(o.begin(), o.end(), [](const auto& member) { return utf8_valid(member.first); });
}

// An object with an ill-formed key is written as the parser will read the text back: keys
// repaired, in byte order, and when two raw keys repair to the same text the later one's value
// (the parser keeps the last of duplicate keys), so the text has no duplicates.
void write_object_repaired(Sink& sink, const JsonObject& o) {
  std::map<std::string, const Json*, std::less<>> repaired;
  for (const auto& [key, value] : o) repaired.insert_or_assign(utf8_repair(key), &value);
  sink.put('{');
  bool first = true;
  for (const auto& [key, value] : repaired) {
    if (!first) sink.put(',');
    first = false;
    write_escaped(sink, key);
    sink.put(':');
    write_value(sink, *value);
  }
  sink.put('}');
}

void write_value(Sink& sink, const Json& j) {
  switch (j.index()) {
    case Json::kNull:
      sink.put("null", 4);
      return;
    case Json::kBool:
      if (j.get_bool())
        sink.put("true", 4);
      else
        sink.put("false", 5);
      return;
    case Json::kInt: {
      char* p = sink.need(24);
      sink.advance_to(std::to_chars(p, p + 24, j.get_int()).ptr);
      return;
    }
    case Json::kNumber:
      write_number(sink, j.get_number());
      return;
    case Json::kString:
      write_escaped(sink, j.as_string());
      return;
    case Json::kArray: {
      sink.put('[');
      bool first = true;
      for (const Json& e : j.get_array()) {
        if (!first) sink.put(',');
        first = false;
        write_value(sink, e);
      }
      sink.put(']');
      return;
    }
    case Json::kObject: {
      if (!keys_valid_utf8(j.get_object())) {
        write_object_repaired(sink, j.get_object());
        return;
      }
      sink.put('{');
      bool first = true;
      for (const auto& [key, value] : j.get_object()) {
        if (!first) sink.put(',');
        first = false;
        write_escaped(sink, key);
        sink.put(':');
        write_value(sink, value);
      }
      sink.put('}');
      return;
    }
    default:
      return;
  }
}

}  // namespace

void Json::dump_to(std::string& out) const {
  // The text is built in a per-thread buffer that keeps its storage between calls, then copied
  // once. Growing `out` itself by doubling is several times slower on a large value: every step
  // copies and touches freshly mapped pages, and the allocator hands them back on free.
  constexpr std::size_t kKeptBufferBytes = 4u << 20;
  std::string& buffer = thread_scratch<std::string>();
  Sink sink(buffer);
  write_value(sink, *this);
  out.append(buffer.data(), sink.size());
  if (buffer.size() > kKeptBufferBytes) std::string().swap(buffer);
}

}  // namespace corvalink
