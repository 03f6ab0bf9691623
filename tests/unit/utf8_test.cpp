// Unit tests for UTF-8 units and cuts: a cut never splits a well-formed character, and an
// ill-formed byte counts as the one character it is written as.
#include "json/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "jam/jam_state.h"

using namespace corvalink;

namespace {

const std::string kE = "\xC3\xA9";              // é, two bytes
const std::string kEuro = "\xE2\x82\xAC";       // €, three bytes
const std::string kFace = "\xF0\x9F\x98\x80";   // U+1F600, four bytes

TEST(Utf8Cut, ByBytesEndsOnACharacterBoundary) {
  const struct {
    std::string text;
    // Counted in bytes. For two € signs and a limit of 5, the first ends at byte 3 and the second
    // would end at byte 6, so 3 bytes are kept.
    std::size_t max;
    std::string kept;
    const char* why;
  } cases[] = {
      {"abc", 3, "abc", "fits exactly"},
      {"abc", 2, "ab", "ASCII cut anywhere"},
      {"a" + kE, 2, "a", "é would straddle the limit: dropped whole"},
      {"a" + kE, 3, "a" + kE, "é ends on the limit"},
      {kEuro + kEuro, 5, kEuro, "second € would need bytes 4 to 6"},
      {kFace, 3, "", "a four-byte character wider than the limit leaves nothing"},
      {"ab\xFF\xFE", 3, "ab\xFF", "ill-formed bytes are units of one byte"},
      {"a\xE2\x82", 2, "a", "a truncated character is one unit and is not split either"},
      {std::string(23, 'x') + kE, 24, std::string(23, 'x'), "a 24-byte jam name ending in é"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(utf8_cut_bytes(c.text, c.max), c.kept);
    // The cut used for jam names must give the same answer as the general one on each row.
    EXPECT_EQ(jam_cut(c.text, c.max), c.kept);
  }
}

TEST(Utf8Cut, ByCharactersCountsCharactersNotBytes) {
  const struct {
    std::string text;
    // Counted in characters, so the kept text may be longer than this in bytes: three characters
    // in the first row take 2 + 3 + 4 = 9.
    std::size_t max;
    std::string kept;
    const char* why;
  } cases[] = {
      {kE + kEuro + kFace + "z", 3, kE + kEuro + kFace, "three characters of 2, 3 and 4 bytes"},
      {kE + kE, 5, kE + kE, "shorter than the limit: unchanged"},
      {"\xFF\xFE" "ab", 2, "\xFF\xFE", "each ill-formed byte is one character, as its U+FFFD"},
      {"\xE2\x82" "ab", 2, "\xE2\x82" "a", "a truncated character is one U+FFFD"},
      {"abc", 0, "", "nothing kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(utf8_cut_chars(c.text, c.max), c.kept);
  }
}

}  // namespace
