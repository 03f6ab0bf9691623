// Cuts requests out of the command connection's byte stream. Requests carry no delimiter: one
// ends where its outermost brace (or bracket) closes, strings and escapes taken into account.
#pragma once

#include <cstddef>
#include <string>

#include "json/close_scanner.h"

namespace corvalink::sim {

class RequestFramer {
 public:
  enum class Kind {
    kNone,     // nothing complete yet: read more
    kRequest,  // `text` is one balanced JSON text, still to be parsed
    kGarbage,  // `text` cannot begin a JSON object or array; it has been discarded
  };
  struct Piece {
    Kind kind = Kind::kNone;
    std::string text;
  };

  void append(const char* data, std::size_t size) { buf_.append(data, size); }
  Piece next();
  // Bytes held for a request that has not completed.
  std::size_t buffered() const { return buf_.size(); }

 private:
  std::string buf_;
  std::size_t scanned_ = 0;  // bytes of buf_ already scanned for the current request
  CloseScanner value_;
};

}  // namespace corvalink::sim
