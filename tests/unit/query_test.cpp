// Query strings: url_decode byte rules and parse_qs splitting.
#include <gtest/gtest.h>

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

}  // namespace
