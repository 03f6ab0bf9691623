// CloseScanner: where a JSON object, array or string that has begun closes, in a byte stream that
// arrives in pieces. Strings and their escapes are skipped; each byte is looked at once however
// the text is split. The command channel's two framers, the bridge's for replies and the
// simulator's for requests, both cut values with it; what they do around a value differs.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvalink {

class CloseScanner {
 public:
  // Starts a value whose first byte, already consumed, is `opener`: '{', '[' or '"'.
  void begin(char opener);
  // Scans `buf` from `i`: true, with `i` just past the closing byte, once the value has closed;
  // false, with `i` at the end of `buf`, while it is still open.
  bool scan(std::string_view buf, std::size_t& i);

 private:
  std::size_t depth_ = 0;  // open objects and arrays; a closer of either kind closes one
  bool in_string_ = false;
  bool escaped_ = false;
};

}  // namespace corvalink
