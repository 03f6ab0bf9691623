// Query strings: percent/plus decoding and name=value splitting.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace corvalink {

using QueryMap = std::map<std::string, std::string>;

// "+" is a space; "%" and two characters are read as hex in the manner of strtol (stops at the
// first non-hex character, so "%4G" is byte 4 and "%zz" byte 0); a "%" with fewer than two
// characters after it stays as it is. No UTF-8 validation.
std::string url_decode(std::string_view s);

// Split at "&" (empty pieces skipped), then at the first "="; a later duplicate wins and a piece
// without "=" maps its name to the empty string.
QueryMap parse_qs(std::string_view query);

}  // namespace corvalink
