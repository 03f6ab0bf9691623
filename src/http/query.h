// Query strings: percent/plus decoding, name=value splitting, and which names come twice.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvalink {

using QueryMap = std::map<std::string, std::string>;

// "+" is a space; "%" and two characters are read as hex in the manner of strtol (stops at the
// first non-hex character, so "%4G" is byte 4 and "%zz" byte 0); a "%" with fewer than two
// characters after it stays as it is. No UTF-8 validation.
std::string url_decode(std::string_view s);

// Split at "&" (empty pieces skipped), then at the first "="; a later duplicate wins and a piece
// without "=" maps its name to the empty string.
QueryMap parse_qs(std::string_view query);

// The decoded names that more than one piece of the query gives, each once, in the order their
// second copy comes: what parse_qs keeps only the last value of.
std::vector<std::string> repeated_names(std::string_view query);

}  // namespace corvalink
