// Unit tests for Json: parser (accepted texts, lenient corners, every error message, depth),
// writer (number format, escaping, valid UTF-8 out, key order), accessors and the lenient readers.
#include "json/json.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/lenient.h"
#include "json/utf8.h"

using namespace corvalink;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

// The message of the parse failure, or "" when the text parses.
std::string parse_error(std::string_view text) {
  try {
    Json::parse(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

std::string nested(int levels, std::string_view open, std::string_view inner,
                   std::string_view close) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

std::string printf_12g(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12g", d);
  return buf;
}

// ---------------------------------------------------------------------------------------------

struct ParseCase {
  std::string text;
  std::size_t kind;
  std::string dump;
  const char* why;
};

TEST(JsonParse, AcceptedTextsAndTheirCompactForm) {
  const ParseCase cases[] = {
      {"null", Json::kNull, "null", "literal"},
      {" true ", Json::kBool, "true", "surrounding whitespace skipped"},
      {"\t\r\nfalse", Json::kBool, "false", "all four whitespace bytes"},
      {"12", Json::kInt, "12", "digits only: integer"},
      {"-0", Json::kInt, "0", "minus zero is the integer 0"},
      {"01", Json::kInt, "1", "leading zeros accepted"},
      {"-007", Json::kInt, "-7", "leading zeros after the sign"},
      {"9223372036854775807", Json::kInt, "9223372036854775807", "int64 max stays integer"},
      {"-9223372036854775808", Json::kInt, "-9223372036854775808", "int64 min stays integer"},
      {"9223372036854775808", Json::kNumber, "9.22337203685e+18", "one past int64: number"},
      {"99999999999999999999", Json::kNumber, "1e+20", "twenty nines: number 1e20"},
      {"-", Json::kNumber, "0", "lone minus: number 0.0"},
      {"1.0", Json::kNumber, "1", "a dot makes a number"},
      {"1e2", Json::kNumber, "100", "an exponent makes a number"},
      {"1E+2", Json::kNumber, "100", "capital E and explicit plus"},
      {"25e-1", Json::kNumber, "2.5", "negative exponent"},
      {"1.5e", Json::kNumber, "1.5", "exponent without digits is ignored by the conversion"},
      {"1.5e+", Json::kNumber, "1.5", "exponent sign without digits"},
      {"1.", Json::kNumber, "1", "dot without fraction digits"},
      {"1.e2", Json::kNumber, "100", "exponent right after the dot"},
      {"-.5", Json::kNumber, "-0.5", "sign then fraction without integer digits"},
      {"-0.0", Json::kNumber, "-0", "negative zero number keeps its sign (reads back as int 0)"},
      {"-.", Json::kNumber, "0", "no digits at all: 0.0"},
      {"-e5", Json::kNumber, "0", "exponent without mantissa: 0.0"},
      {"1e999", Json::kNumber, "0", "overflow to infinity is written as 0"},
      {"-1e999", Json::kNumber, "0", "negative overflow too"},
      {"1e-400", Json::kNumber, "0", "underflow gives 0"},
      {"4.9e-324", Json::kNumber, "4.94065645841e-324", "smallest subnormal survives"},
      {"-2.50", Json::kNumber, "-2.5", "trailing zero dropped on output"},
      {"0.1", Json::kNumber, "0.1", "12 significant digits hide binary noise"},
      {R"("abc")", Json::kString, R"("abc")", "plain string"},
      {R"("")", Json::kString, R"("")", "empty string"},
      {R"("a\/b")", Json::kString, R"("a/b")", "escaped slash reads as slash, written bare"},
      {R"("\"\\")", Json::kString, R"("\"\\")", "quote and backslash escapes"},
      {R"("\q")", Json::kString, R"("q")", "unknown escape stands for the byte"},
      {"[]", Json::kArray, "[]", "empty array"},
      {"[ ]", Json::kArray, "[]", "empty array with space"},
      {"{}", Json::kObject, "{}", "empty object"},
      {"{ }", Json::kObject, "{}", "empty object with space"},
      {R"( { "b" : 1 , "a" : [ true , null , -2.50 ] } )", Json::kObject,
       R"({"a":[true,null,-2.5],"b":1})", "keys sorted, whitespace dropped"},
      {R"({"a":1,"a":2})", Json::kObject, R"({"a":2})", "later duplicate wins"},
      {R"({"b":1,"a":2,"b":3})", Json::kObject, R"({"a":2,"b":3})",
       "later duplicate wins when it is not the last key"},
      {R"({"c":1,"a":2,"b":3})", Json::kObject, R"({"a":2,"b":3,"c":1})", "unsorted input keys"},
      {"{\"\xC3\xA9\":1,\"z\":2,\"Z\":3}", Json::kObject, "{\"Z\":3,\"z\":2,\"\xC3\xA9\":1}",
       "keys in unsigned byte order: 0xC3 sorts after ASCII"},
      {R"([[],{},[{"x":[1,2.5,"s"]}]])", Json::kArray, R"([[],{},[{"x":[1,2.5,"s"]}]])",
       "mixed nesting round-trips"},
      {std::string("\"a\0b\"", 5), Json::kString, std::string("\"a\\u0000b\"", 10),
       "NUL inside a string is kept and escaped on output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    Json j;
    ASSERT_NO_THROW(j = Json::parse(c.text));
    EXPECT_EQ(j.index(), c.kind);
    EXPECT_EQ(j.dump(), c.dump);
  }
}

// An overflowing literal keeps its sign as an infinity: the lenient readers can then tell it
// from a real 0 (index 0 is a real track) and read it like any other value beyond the int range.
TEST(JsonParse, OverflowingLiteralsStayInfinite) {
  const struct {
    const char* text;
    double number;
    int as_index;        // lenient_int, default 7
    double as_level;     // lenient_number, default 7.5
    const char* why;
  } cases[] = {
      {"1e999", kInf, std::numeric_limits<int>::max(), 7.5, "saturates like 2147483648; a level takes its default"},
      {"-1e999", -kInf, std::numeric_limits<int>::min(), 7.5, "the sign is kept"},
      {"-99e99999", -kInf, std::numeric_limits<int>::min(), 7.5, "however long the exponent"},
      {"1e23629999969999999", kInf, std::numeric_limits<int>::max(), 7.5, "an exponent past any int"},
      {"5e-00000000000000000001", 0.5, 0, 0.5, "an exponent of many digits, most of them zeros"},
      {"1.7976931348623157e308", std::numeric_limits<double>::max(), std::numeric_limits<int>::max(),
       std::numeric_limits<double>::max(), "the largest double is finite"},
      {"1e-999", 0.0, 0, 0.0, "underflow is a real 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    const Json v = Json::parse(c.text);
    ASSERT_TRUE(v.is_number());
    EXPECT_EQ(v.get_number(), c.number);
    EXPECT_EQ(lenient_int(v, 7), c.as_index);
    EXPECT_EQ(lenient_number(v, 7.5), c.as_level);
  }
}

struct ErrorCase {
  std::string text;
  const char* message;
  const char* why;
};

TEST(JsonParse, RejectedTextsAndTheirMessage) {
  const ErrorCase cases[] = {
      {"", "Unexpected end of JSON", "empty text"},
      {" \t\r\n", "Unexpected end of JSON", "whitespace only"},
      {"[", "Unexpected end of JSON", "array ends before its first element"},
      {R"({"a":)", "Unexpected end of JSON", "object ends before a member value"},
      {"[1,", "Unexpected end of JSON", "array ends after a comma"},
      {"[1] x", "Trailing characters in JSON", "garbage after the value"},
      {"nullx", "Trailing characters in JSON", "literal needs nothing after it; caller rejects"},
      {"truefalse", "Trailing characters in JSON", "two literals"},
      {"1 2", "Trailing characters in JSON", "two numbers"},
      {"1-", "Trailing characters in JSON", "minus after digits is not part of the number"},
      {std::string("1\0", 2), "Trailing characters in JSON", "NUL after the value"},
      {"tru", "Invalid JSON token", "truncated literal"},
      {"True", "Invalid JSON token", "literals are case-sensitive"},
      {"+1", "Invalid JSON token", "plus sign cannot start a number"},
      {".5", "Invalid JSON token", "dot cannot start a number"},
      {"'a'", "Invalid JSON token", "single quotes"},
      {"[1,]", "Invalid JSON token", "trailing comma in an array"},
      {R"({"a":})", "Invalid JSON token", "missing member value"},
      {"{", "Expected '\"'", "object ends before a key"},
      {"{1:2}", "Expected '\"'", "unquoted key"},
      {R"({"a":1,})", "Expected '\"'", "trailing comma in an object"},
      {R"({"a")", "Expected ':'", "object ends after a key"},
      {R"({"a" 1})", "Expected ':'", "key without colon"},
      {R"({"a":1)", "Expected ',' or '}'", "object ends after a member"},
      {R"({"a":1])", "Expected ',' or '}'", "wrong closer for an object"},
      {R"({"a":1 "b":2})", "Expected ',' or '}'", "members without comma"},
      {"[1", "Expected ',' or ']'", "array ends after an element"},
      {"[1}", "Expected ',' or ']'", "wrong closer for an array"},
      {"[1 2]", "Expected ',' or ']'", "elements without comma"},
      {R"("abc)", "Unterminated string", "no closing quote"},
      {R"("abc\")", "Unterminated string", "escaped quote is not a closer"},
      {R"("abc\)", "Unterminated escape", "backslash is the last byte"},
      {R"("\u12)", "Invalid unicode escape", "fewer than four bytes after \\u"},
      {R"("\u12")", "Invalid unicode escape", "three bytes left, closing quote counted"},
      {R"("\u12"})", "Bad hex digit", "four bytes left but the quote is not hex"},
      {R"("\uzzzz")", "Bad hex digit", "non-hex digits"},
      {R"("\u00g0")", "Bad hex digit", "one bad digit among four"},
      {R"("\ud83d\u12)", "Invalid unicode escape", "short second escape after a high surrogate"},
      {R"("\ud83d\uxyz1")", "Bad hex digit", "bad second escape after a high surrogate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    EXPECT_EQ(parse_error(c.text), c.message);
  }
}

TEST(JsonParse, NestingDepthLimit) {
  const int deepest = Json::kMaxDepth + 1;  // containers the parser accepts, outermost at depth 0
  const struct {
    std::string text;
    const char* message;
    const char* why;
  } cases[] = {
      {nested(deepest, "[", "", "]"), "", "65 nested empty arrays"},
      {nested(deepest + 1, "[", "", "]"), "JSON nesting too deep", "66 nested empty arrays"},
      {nested(deepest - 1, "[", "1", "]"), "", "scalar inside 64 arrays"},
      {nested(deepest, "[", "1", "]"), "JSON nesting too deep", "scalar inside 65 arrays"},
      {nested(deepest - 1, "{\"k\":", "{}", "}"), "", "65 nested objects"},
      {nested(deepest, "{\"k\":", "{}", "}"), "JSON nesting too deep", "66 nested objects"},
      {std::string(deepest + 1, '['), "JSON nesting too deep", "depth is checked before the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parse_error(c.text), c.message);
  }
}

TEST(JsonParse, UnicodeEscapesAndRawBytes) {
  const struct {
    std::string text;
    std::string bytes;
    const char* why;
  } cases[] = {
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", "surrogate pair: U+1F600 in four bytes"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80", "upper-case hex digits"},
      {R"("\ud83d")", "\xED\xA0\xBD", "lone high surrogate: three bytes of its value"},
      {R"("\ud83dA")", "\xED\xA0\xBD" "A", "high surrogate followed by a plain byte"},
      {R"("\ud83d\u0041")", "\xED\xA0\xBD" "A", "high surrogate then a non-surrogate escape"},
      {R"("\ud83d\ud83d\ude00")", "\xED\xA0\xBD\xED\xA0\xBD\xED\xB8\x80",
       "a second high surrogate is emitted on its own, not paired with the third escape"},
      {R"("\ude00")", "\xED\xB8\x80", "lone low surrogate"},
      {R"("\u0041\u00e9\u20ac")", "A\xC3\xA9\xE2\x82\xAC", "one, two and three byte forms"},
      {R"("\u07ff\u0800\uffff")", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", "UTF-8 length boundaries"},
      {R"("\u0000")", std::string(1, '\0'), "escaped NUL"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t", "short escapes"},
      {"\"\x01\x7F\xFF\xC3\"", "\x01\x7F\xFF\xC3", "raw control and high bytes copied, no UTF-8 check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    const Json j = Json::parse(c.text);
    ASSERT_TRUE(j.is_string());
    EXPECT_EQ(j.as_string(), c.bytes);
  }
}

// The parser must stop at the end of the view even when the bytes after it continue the token.
TEST(JsonParse, StopsAtTheEndOfAnUnterminatedView) {
  const struct {
    std::string buffer;
    std::size_t length;
    const char* dump;
    const char* why;
  } cases[] = {
      {"123456", 3, "123", "integer digits continue past the view"},
      {"1.5e3", 3, "1.5", "double text continues past the view"},
      {"-2.5e+10", 6, "-2.5", "exponent sign is the last byte of the view"},
      {"\"abc\"", 4, "Unterminated string", "closing quote lies outside the view"},
      {"true", 3, "Invalid JSON token", "literal cut by the view"},
      {"[1]", 2, "Expected ',' or ']'", "closer outside the view"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string_view view(c.buffer.data(), c.length);
    std::string got;
    try {
      got = Json::parse(view).dump();
    } catch (const std::runtime_error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.dump);
  }
}

// Number texts of every shape the scanner consumes must convert exactly as strtoll, then strtod
// on failure (overflow to ±infinity included), would on the same text.
TEST(JsonParse, NumberConversionMatchesStrtollThenStrtod) {
  std::mt19937_64 rng(20261216);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto digits = [&](int max) {
    std::string d;
    const int count = pick(max + 1);
    const bool zeros = pick(4) == 0;  // runs of leading zeros
    for (int i = 0; i < count; ++i) d += static_cast<char>('0' + (zeros && i < count / 2 ? 0 : pick(10)));
    return d;
  };
  int checked = 0;
  for (int iter = 0; iter < 20000; ++iter) {
    std::string t;
    if (pick(2)) t += '-';
    t += digits(pick(3) == 0 ? 25 : 19);
    if (pick(2)) t += '.' + digits(20);
    if (pick(2)) {
      t += pick(2) ? 'e' : 'E';
      if (pick(3)) t += "+-"[pick(2)];
      t += digits(4);
    }
    if (t.empty() || (t[0] != '-' && (t[0] < '0' || t[0] > '9'))) continue;
    SCOPED_TRACE(t);
    const bool fractional = t.find_first_of(".eE") != std::string::npos;
    const Json j = Json::parse(t);
    if (!fractional) {
      errno = 0;
      char* end = nullptr;
      const long long v = std::strtoll(t.c_str(), &end, 10);
      if (end != t.c_str() && errno != ERANGE) {
        ASSERT_TRUE(j.is_int());
        ASSERT_EQ(j.get_int(), v);
        ++checked;
        continue;
      }
    }
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (end == t.c_str()) d = 0.0;  // no number at all: 0 by the C standard (MinGW's strtod says -0)
    ASSERT_TRUE(j.is_number());
    ASSERT_EQ(j.get_number(), d);
    ASSERT_EQ(std::signbit(j.get_number()), std::signbit(d));
    ++checked;
  }
  EXPECT_GT(checked, 10000);
}

// ---------------------------------------------------------------------------------------------

// Containers of different sizes side by side and at every depth (the parser sizes each one
// after the last of its kind at the same depth) read back as they were written.
TEST(JsonParse, RandomTreesReadBackEqual) {
  std::mt19937 rng(20270104);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::function<Json(int)> tree = [&](int depth) -> Json {
    const int kind = depth >= 6 ? pick(4) : pick(6);
    switch (kind) {
      case 0: return Json(pick(1000) - 500);
      case 1: return Json((2 * pick(1000) + 1) / 8.0);  // never whole: the writer prints 3.0 as 3
      case 2: return Json(pick(2) == 0);
      case 3: return Json(std::string(static_cast<std::size_t>(pick(40)), static_cast<char>('a' + pick(26))));
      case 4: {
        Json a = Json::array();
        for (int n = pick(3) == 0 ? pick(40) : pick(4); n > 0; --n) a.push_back(tree(depth + 1));
        return a;
      }
      default: {
        Json o = Json::object();
        for (int n = pick(3) == 0 ? pick(40) : pick(4); n > 0; --n) o["k" + std::to_string(pick(60))] = tree(depth + 1);
        return o;
      }
    }
  };
  for (int i = 0; i < 200; ++i) {
    const Json j = tree(0);
    const std::string text = j.dump();
    SCOPED_TRACE(text.substr(0, 200));
    ASSERT_EQ(Json::parse(text), j);
  }
}

TEST(JsonWrite, Numbers) {
  const struct {
    Json value;
    const char* text;
    const char* why;
  } cases[] = {
      {Json(2.0), "2", "integral double without a dot"},
      {Json(0.1), "0.1", "shortest of fixed and exponent form"},
      {Json(1e20), "1e+20", "exponent form with sign and two digits"},
      {Json(1e-7), "1e-07", "small exponent padded to two digits"},
      {Json(1234567.8912345), "1234567.89123", "12 significant digits"},
      {Json(123456789012.0), "123456789012", "exactly 12 digits stays fixed"},
      {Json(1234567890123.0), "1.23456789012e+12", "13 digits switch to exponent form"},
      {Json(999999999999.0), "999999999999", "largest 12-digit integral double"},
      {Json(1e12), "1e+12", "1e12 is the first integral value in exponent form"},
      {Json(-123.0), "-123", "negative integral double"},
      {Json(-0.0), "-0", "negative zero keeps its sign"},
      {Json(std::numeric_limits<double>::max()), "1.79769313486e+308", "largest double"},
      {Json(kInf), "0", "infinity written as 0"},
      {Json(-kInf), "0", "negative infinity written as 0"},
      {Json(kNaN), "0", "NaN written as 0"},
      {Json(kI64Min), "-9223372036854775808", "most negative integer"},
      {Json(0), "0", "integer zero"},
      {Json(3), "3", "integer, not 3.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.value.dump(), c.text);
  }
}

// The writer formats doubles without printf; its text must equal "%.12g" for any finite value.
TEST(JsonWrite, DoublesMatchPrintf12g) {
  std::mt19937_64 rng(16122026);
  std::vector<double> values = {0.5,   1.5,   2.5,         999999999999.5, 9999999999995.0,
                                1e-5,  1e-4,  0.000099999999999995, 1e11, 1e12,
                                1e15,  1e16,  123456.7890125, 5e-324,  2.2250738585072014e-308};
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    // Decimal-looking values with few digits, where rounding ties to 12 digits show up.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 100000000000000)) /
                     std::pow(10.0, static_cast<double>(rng() % 20)));
  }
  for (double d : values) {
    ASSERT_EQ(Json(d).dump(), printf_12g(d)) << "bits of " << printf_12g(d);
    ASSERT_EQ(Json(-d).dump(), printf_12g(-d));
  }
}

TEST(JsonWrite, StringEscaping) {
  const struct {
    std::string bytes;
    std::string text;
    const char* why;
  } cases[] = {
      {"\x01", R"("\u0001")", "control byte as \\u and four lower-case hex digits"},
      {"\x1f", R"("\u001f")", "last control byte, lower-case hex"},
      {std::string(1, '\0'), R"("\u0000")", "NUL"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")", "short escapes"},
      {"\"\\/", R"("\"\\/")", "quote and backslash escaped, slash not"},
      {"\x7F", "\"\x7F\"", "DEL copied unchanged"},
      {"Basse \xC3\xA9", "\"Basse \xC3\xA9\"", "UTF-8 copied unchanged"},
      {"a\x01z\"q", R"("a\u0001z\"q")", "escapes between plain runs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Json(c.bytes).dump(), c.text);
    EXPECT_EQ(Json::parse(c.text).as_string(), c.bytes);
  }
  Json obj;
  obj["k\"\x02"] = 1;
  EXPECT_EQ(obj.dump(), R"({"k\"\u0002":1})") << "keys are escaped like strings";
}

// Strings keep whatever bytes came in, but the text written is always valid UTF-8: each
// maximal ill-formed subpart becomes one U+FFFD, as a browser's decoder would read it.
TEST(JsonWrite, IllFormedUtf8IsWrittenAsReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string bytes;
    std::string written;
    const char* why;
  } cases[] = {
      {"\xFF\xFE", r + r, "the bytes FF FE: two bytes that never occur in UTF-8"},
      {"a\x80z", "a" + r + "z", "a lone continuation byte"},
      {"\xE2\x82", r, "a three-byte character cut after two bytes, at the end"},
      {"\xE2\x82z", r + "z", "the same cut one followed by ASCII: one replacement, z kept"},
      {"\xC0\xAF", r + r, "overlong two-byte slash"},
      {"\xE0\x80\x80", r + r + r, "overlong three-byte NUL"},
      {"\xED\xA0\xBD", r + r + r, "a lone surrogate as the parser's \\ud83d gives it"},
      {"\xF4\x90\x80\x80", r + r + r + r, "above U+10FFFF"},
      {"\xF0\x9F\x98", r, "a four-byte character missing its last byte"},
      {"\xF0\x9F\x98\x80\xC3\xA9\xEF\xBF\xBF", "\xF0\x9F\x98\x80\xC3\xA9\xEF\xBF\xBF", "well-formed four, two and three byte characters"},
      {"\xC3\xA9\xFF\x01", "\xC3\xA9" + r + "\\u0001", "replacement and escape side by side"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Json(c.bytes).dump(), "\"" + c.written + "\"");
  }
}

TEST(JsonWrite, ObjectWithIllFormedKeysReadsBackAsWritten) {
  Json obj;
  obj["b"] = 1;
  obj["\xFE"] = 2;
  obj["\xFF"] = 3;  // repairs to the same key as FE; the later key in byte order wins
  obj["\xEF\xBF\xBC"] = 4;  // U+FFFC sorts before the repaired key
  const std::string text = obj.dump();
  EXPECT_EQ(text, "{\"b\":1,\"\xEF\xBF\xBC\":4,\"\xEF\xBF\xBD\":3}");
  EXPECT_EQ(Json::parse(text).dump(), text);
}

TEST(JsonWrite, RandomBytesAlwaysGiveValidTextThatReadsBackUnchanged) {
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> len(0, 24);
  // Bytes drawn mostly from the high half, where the UTF-8 rules live.
  std::uniform_int_distribution<int> byte(0x60, 0x1FF);
  for (int round = 0; round < 2000; ++round) {
    std::string s(static_cast<std::size_t>(len(rng)), '\0');
    for (char& ch : s) ch = static_cast<char>(byte(rng) & 0xFF);
    SCOPED_TRACE(::testing::PrintToString(s));
    Json obj;
    obj[s] = s;
    const std::string text = obj.dump();
    EXPECT_TRUE(utf8_valid(text));
    EXPECT_EQ(Json::parse(text).dump(), text);
  }
}

TEST(JsonWrite, DumpToAppends) {
  std::string out = "prefix:";
  Json::parse(R"({"b":[1,2.5],"a":"x"})").dump_to(out);
  EXPECT_EQ(out, R"(prefix:{"a":"x","b":[1,2.5]})");
}

// ---------------------------------------------------------------------------------------------

TEST(JsonAccess, AtNeverInserts) {
  const struct {
    std::string text;
    const char* key;
    const char* found;
    const char* why;
  } cases[] = {
      {R"({"a":1})", "a", "1", "present member"},
      {R"({"a":1})", "b", "null", "missing key"},
      {R"([1,2])", "a", "null", "array"},
      {"5", "a", "null", "number"},
      {"null", "a", "null", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Json j = Json::parse(c.text);
    EXPECT_EQ(j.at(c.key).dump(), c.found);
    EXPECT_EQ(j.dump(), Json::parse(c.text).dump()) << "value unchanged";
  }
  // The missing-key null outlives the value it was asked of.
  const Json& missing = Json::parse("{}").at("gone");
  EXPECT_TRUE(missing.is_null());
}

TEST(JsonAccess, SubscriptReplacesNonObjects) {
  Json num(5);
  num["x"];
  EXPECT_EQ(num.dump(), R"({"x":null})") << "number becomes an object with one null member";

  Json arr = Json::parse("[1,2]");
  arr["k"] = "v";
  EXPECT_EQ(arr.dump(), R"({"k":"v"})") << "array content discarded";

  Json obj = Json::parse(R"({"a":1,"c":3})");
  obj["b"] = 2;
  obj["a"] = Json::parse("[true]");
  EXPECT_EQ(obj.dump(), R"({"a":[true],"b":2,"c":3})") << "insert in order, assign existing";

  Json self = Json("key");
  self[self.as_string()] = 1;  // the key refers into the string being replaced
  EXPECT_EQ(self.dump(), R"({"key":1})");
}

TEST(JsonAccess, PushBackReplacesNonArrays) {
  Json obj = Json::parse(R"({"a":1,"b":2})");
  obj.push_back(Json(true));
  EXPECT_EQ(obj.dump(), "[true]") << "members discarded, one element left";

  Json s("text");
  s.push_back(Json());
  EXPECT_EQ(s.dump(), "[null]");

  Json arr = Json::array();
  arr.push_back(1);
  arr.push_back(arr);  // appends a copy of the one-element array
  EXPECT_EQ(arr.dump(), "[1,[1]]");
}

// The value assigned may be a part of the value it replaces; it must be taken out first.
TEST(JsonAccess, AssigningAPartOfTheValueItReplaces) {
  const std::string text = R"({"a":{"b":[1,"two",{"c":3.5}]},"d":true})";
  Json copied = Json::parse(text);
  copied = copied.at("a").at("b");
  EXPECT_EQ(copied.dump(), R"([1,"two",{"c":3.5}])") << "copy of a member";

  Json moved = Json::parse(text);
  moved = std::move(moved["a"]);
  EXPECT_EQ(moved.dump(), R"({"b":[1,"two",{"c":3.5}]})") << "move of a member";

  Json element = Json::parse(text);
  element = std::move(element["a"]["b"].get_array()[1]);
  EXPECT_EQ(element.dump(), R"("two")") << "move of a string element";

  Json self = Json::parse(text);
  Json& alias = self;
  self = std::move(alias);
  EXPECT_EQ(self.dump(), Json::parse(text).dump()) << "self-move keeps the value";

  Json scalar(5);
  scalar = Json::parse(R"(["x"])");
  scalar = 2.5;
  EXPECT_EQ(scalar, Json(2.5)) << "scalar, container, scalar again";
}

TEST(JsonAccess, DirectAccessToTheWrongKindThrows) {
  const Json n(3);
  EXPECT_EQ(n.get_int(), 3);
  EXPECT_THROW(n.get_number(), std::logic_error);
  EXPECT_THROW(Json("s").get_array(), std::logic_error);
  EXPECT_THROW(Json().get_bool(), std::logic_error);
  EXPECT_NE(Json(1), Json(1.0)) << "an integer and a number are different kinds";
  EXPECT_NE(Json(kNaN), Json(kNaN));
}

TEST(JsonAccess, StringsAndSize) {
  const Json s("abc");
  const Json n(7);
  EXPECT_EQ(s.as_string(), "abc");
  EXPECT_EQ(n.as_string(), "");
  EXPECT_EQ(&n.as_string(), &Json().as_string()) << "one shared empty string";
  EXPECT_EQ(s.as_string_or("d"), "abc");
  EXPECT_EQ(n.as_string_or("d"), "d");
  EXPECT_EQ(Json::parse("1").as_string_or("def"), "def") << "a number is never converted";

  EXPECT_EQ(Json::parse("[1,2,3]").size(), 3u);
  EXPECT_EQ(Json::parse(R"({"a":1,"b":2})").size(), 2u);
  EXPECT_EQ(Json("abcd").size(), 0u) << "strings are scalars";
  EXPECT_EQ(Json(3).size(), 0u);
}

TEST(JsonAccess, LenientReaders) {
  const struct {
    Json value;
    std::int64_t as_int;  // default 7
    double as_number;     // default 7.5
    bool as_bool;         // default true
    const char* why;
  } cases[] = {
      {Json(), 7, 7.5, true, "null takes the defaults"},
      {Json(true), 1, 7.5, true, "bool: 1 as integer, not a number"},
      {Json(false), 0, 7.5, false, "bool false"},
      {Json(0), 0, 0.0, false, "integer zero is false"},
      {Json(-3), -3, -3.0, true, "non-zero integer is true"},
      {Json(kI64Max), kI64Max, 9223372036854775807.0, true, "largest integer"},
      {Json(2.9), 2, 2.9, true, "number truncated toward zero; never a flag"},
      {Json(-2.9), -2, -2.9, true, "negative truncated toward zero"},
      {Json(0.0), 0, 0.0, true, "number zero is not read as a flag either"},
      {Json(1e300), kI64Max, 1e300, true, "huge number clamps to int64 max"},
      {Json(-1e300), kI64Min, -1e300, true, "huge negative clamps to int64 min"},
      {Json(9223372036854775808.0), kI64Max, 9223372036854775808.0, true, "2^63 clamps"},
      {Json(-9223372036854775808.0), kI64Min, -9223372036854775808.0, true, "-2^63 is exact"},
      {Json(kInf), kI64Max, kInf, true, "infinity clamps"},
      {Json("5"), 7, 7.5, true, "string never converts"},
      {Json::array(), 7, 7.5, true, "array takes the defaults"},
      {Json::object(), 7, 7.5, true, "object takes the defaults"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.value.as_int(7), c.as_int);
    EXPECT_EQ(c.value.as_number(7.5), c.as_number);
    EXPECT_EQ(c.value.as_bool(true), c.as_bool);
  }
  EXPECT_EQ(Json(kNaN).as_int(7), 0) << "NaN reads as 0, as the writer prints it";
  EXPECT_FALSE(Json(0.0).as_bool()) << "default flag is false";
}

}  // namespace
