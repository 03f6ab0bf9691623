// Query strings: url_decode byte rules, parse_qs splitting, and the names given twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/query.h"

using namespace corvalink;

namespace {

TEST(UrlDecode, Table) {
  struct Case {
    const char* in;
    std::string out;
    const char* why;
  };
  const Case cases[] = {
      {"a+b", "a b", "plus is a space"},
      {"%41%62", "Ab", "two hex digits, either case"},
      {"%4G", std::string("\x04", 1), "hex stops at the first non-hex character"},
      {"%zz", std::string("\0", 1), "no hex digit at all gives byte 0"},
      {"%4", "%4", "fewer than two characters after % are copied"},
      {"%", "%", "lone percent copied"},
      {"a%", "a%", "percent at the end copied"},
      {"%e9t%C3%A9", "\xE9t\xC3\xA9", "bytes, no UTF-8 validation"},
      {"%2B", "+", "encoded plus is not a space"},
      {"%-1", "\xFF", "strtol reads a sign; the low 8 bits are kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(url_decode(c.in), c.out);
  }
}

TEST(ParseQs, SplitsDecodesAndLaterDuplicateWins) {
  QueryMap q = parse_qs("a=1&&b=%41+c&a=2&flag");
  EXPECT_EQ(q, (QueryMap{{"a", "2"}, {"b", "A c"}, {"flag", ""}}));
}

TEST(ParseQs, EdgePieces) {
  EXPECT_TRUE(parse_qs("").empty());
  EXPECT_TRUE(parse_qs("&&&").empty());
  EXPECT_EQ(parse_qs("=v"), (QueryMap{{"", "v"}}));
  EXPECT_EQ(parse_qs("k=a=b"), (QueryMap{{"k", "a=b"}})) << "only the first = splits";
  EXPECT_EQ(parse_qs("k%3D=1"), (QueryMap{{"k=", "1"}})) << "names are decoded after splitting";
}

// What parse_qs would keep only the last copy of, by decoded name.
TEST(RepeatedNames, Table) {
  struct Case {
    const char* query;
    std::vector<std::string> repeated;
    const char* why;
  };
  const Case cases[] = {
      {"a=1&b=2&ab=3", {}, "all different"},
      {"a=1&a=1", {"a"}, "twice with the same value"},
      {"b=1&a=1&a=2&b=2&a=3", {"a", "b"}, "each once, in the order of its second copy"},
      {"t=1&%74=2", {"t"}, "compared decoded"},
      {"flag&flag=", {"flag"}, "with and without a value"},
      {"a=1&&a=2", {"a"}, "empty pieces between them"},
      {"=1&=2", {""}, "the empty name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(repeated_names(c.query), c.repeated);
  }
}

}  // namespace
