// Incremental scan: each byte is looked at once, however the request is split.
#include "sim/server/request_framer.h"

namespace corvalink::sim {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_opener(char c) { return c == '{' || c == '['; }

}  // namespace

void RequestFramer::reset_scan() {
  scanned_ = 0;
  depth_ = 0;
  in_string_ = false;
  escaped_ = false;
}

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
  }
  for (std::size_t i = scanned_; i < buf_.size(); ++i) {
    const char c = buf_[i];
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
      continue;
    }
    if (c == '"') {
      in_string_ = true;
    } else if (is_opener(c)) {
      ++depth_;
    } else if ((c == '}' || c == ']') && --depth_ == 0) {
      Piece request{Kind::kRequest, buf_.substr(0, i + 1)};
      buf_.erase(0, i + 1);
      reset_scan();
      return request;
    }
  }
  scanned_ = buf_.size();
  return {};
}

}  // namespace corvalink::sim
