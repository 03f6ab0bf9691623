// Incremental reply framing for the command connection.
#include "live/reply_framer.h"

namespace corvalink {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The script writes objects; arrays and bare values are accepted as replies too.
bool opens_container(char c) { return c == '{' || c == '['; }

// A bare number or literal has no closing byte: it ends where whitespace or a next reply begins.
bool ends_scalar(char c) { return is_ws(c) || opens_container(c); }

}  // namespace

void ReplyFramer::reset() { started_ = scalar_ = false; }

void ReplyFramer::consume(std::size_t n) {
  scanned_ = scanned_ > n ? scanned_ - n : 0;
  begin_ = begin_ > n ? begin_ - n : 0;
}

ReplyFramer::Next ReplyFramer::close_value(std::string_view buf, std::size_t begin, std::size_t end) {
  scanned_ = end;
  // A reply is followed by whitespace or by the next reply's opening byte. Anything else (as in
  // {"result":1}x) means the reply is not one value and whitespace, and nothing after it can be
  // framed either.
  if (end < buf.size() && !is_ws(buf[end]) && !opens_container(buf[end])) {
    broken_ = true;
    return {Kind::kBroken, 0, 0};
  }
  reset();
  return {Kind::kReply, begin, end};
}

ReplyFramer::Next ReplyFramer::next(std::string_view buf) {
  if (broken_) return {Kind::kBroken, 0, 0};
  std::size_t i = scanned_;
  if (!started_) {
    while (i < buf.size() && is_ws(buf[i])) ++i;
    scanned_ = i;
    if (i == buf.size()) return {};
    started_ = true;
    begin_ = i;
    const char c = buf[i++];
    if (opens_container(c) || c == '"') {
      value_.begin(c);
    } else {
      scalar_ = true;
    }
  }
  if (scalar_) {
    while (i < buf.size() && !ends_scalar(buf[i])) ++i;
    if (i < buf.size()) return close_value(buf, begin_, i);
  } else if (value_.scan(buf, i)) {
    return close_value(buf, begin_, i);
  }
  scanned_ = buf.size();
  return {};
}

}  // namespace corvalink
