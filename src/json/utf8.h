// UTF-8 scanning shared by the Json writer (which must never emit an ill-formed string) and by
// every place that cuts text to a length (which must never split a character).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvalink {

// The UTF-8 form of U+FFFD, written in place of each ill-formed subpart.
inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

// One unit of a byte string: a well-formed character, or the maximal ill-formed subpart that a
// decoder replaces with one U+FFFD (the Unicode "maximal subpart" practice, which is also what
// browsers do). Overlong forms, surrogates (ED A0..BF ..) and values above U+10FFFF are
// ill-formed. `len` is at least 1 whenever `at` is inside the string.
struct Utf8Unit {
  std::size_t len = 0;
  bool valid = false;
};
Utf8Unit utf8_unit(std::string_view s, std::size_t at);

bool utf8_valid(std::string_view s);
// `s` with each ill-formed subpart replaced by U+FFFD.
std::string utf8_repair(std::string_view s);

// The longest prefix of `s` of at most `max_bytes` bytes that ends on a unit boundary.
std::string_view utf8_cut_bytes(std::string_view s, std::size_t max_bytes);
// The prefix of `s` made of its first `max_units` units (characters, an ill-formed subpart
// counting as the one U+FFFD it is written as).
std::string_view utf8_cut_chars(std::string_view s, std::size_t max_units);

}  // namespace corvalink
