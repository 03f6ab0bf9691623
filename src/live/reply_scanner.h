// Finds where a reply from Live ends without re-parsing the whole buffer after every chunk.
// A reply ends when the bytes so far parse as one complete JSON value with only whitespace
// after it; this scanner tracks strings, escapes and nesting so that the parser runs only
// when that can be true, which keeps a large reply linear in its size.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvalink {

class ReplyScanner {
 public:
  enum class State {
    kIncomplete,  // read on
    kTryParse,    // the buffer may now parse: parse it once; if that fails, read on
  };

  // `buffer` is everything received so far; only the bytes not yet seen are scanned.
  State feed(std::string_view buffer);

 private:
  // Scans a container or string from `i`; returns where it stopped: just past the value's last
  // byte once it has closed, otherwise the end of the buffer.
  std::size_t scan_value(std::string_view buf, std::size_t i);

  // Bytes of a bare top-level scalar after which a failed parse can never succeed
  // ("false" is the longest literal).
  static constexpr std::size_t kLongestLiteral = 5;

  std::size_t scanned_ = 0;
  std::size_t start_ = 0;       // offset of the first non-whitespace byte
  bool started_ = false;
  bool scalar_ = false;         // the value is a bare number or literal
  bool in_string_ = false;
  bool escaped_ = false;
  std::size_t depth_ = 0;
  bool value_closed_ = false;   // the first value has ended
  bool hopeless_ = false;       // non-whitespace followed the value: it can never parse
};

}  // namespace corvalink
