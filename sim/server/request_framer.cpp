// Requests one at a time: whitespace skipped, garbage discarded up to the next opening byte, and
// the close of each object or array found by the scanner the bridge frames replies with.
#include "sim/server/request_framer.h"

namespace corvalink::sim {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_opener(char c) { return c == '{' || c == '['; }

}  // namespace

RequestFramer::Piece RequestFramer::next() {
  if (scanned_ == 0) {
    std::size_t skip = 0;
    while (skip < buf_.size() && is_space(buf_[skip])) ++skip;
    buf_.erase(0, skip);
    if (buf_.empty()) return {};
    if (!is_opener(buf_[0])) {
      // Resynchronise on the next byte that could start a request.
      std::size_t end = 1;
      while (end < buf_.size() && !is_opener(buf_[end])) ++end;
      Piece garbage{Kind::kGarbage, buf_.substr(0, end)};
      buf_.erase(0, end);
      return garbage;
    }
    value_.begin(buf_[0]);
    scanned_ = 1;
  }
  std::size_t i = scanned_;
  if (value_.scan(buf_, i)) {
    Piece request{Kind::kRequest, buf_.substr(0, i)};
    buf_.erase(0, i);
    scanned_ = 0;
    return request;
  }
  scanned_ = buf_.size();
  return {};
}

}  // namespace corvalink::sim
