// Incremental reply framing for the command connection.
#include "live/reply_framer.h"

#include <array>

namespace corvalink {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The script writes objects; arrays and bare values are accepted as replies too.
bool opens_container(char c) { return c == '{' || c == '['; }

// Bytes that matter inside a container (outside strings) and inside a string; every other byte
// is skipped in a tight loop, which keeps framing near memory speed on large replies.
constexpr auto make_table(std::string_view special) {
  std::array<bool, 256> t{};
  for (char c : special) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto kStructural = make_table("\"{}[]");
constexpr auto kInString = make_table("\"\\");
// A bare number or literal has no closing byte: it ends where whitespace or a next reply begins.
constexpr auto kEndsScalar = make_table(" \t\r\n{[");

std::size_t skip_plain(std::string_view buf, std::size_t i, const std::array<bool, 256>& special) {
  while (i < buf.size() && !special[static_cast<unsigned char>(buf[i])]) ++i;
  return i;
}

}  // namespace

void ReplyFramer::reset() {
  started_ = scalar_ = in_string_ = escaped_ = false;
  depth_ = 0;
}

void ReplyFramer::consume(std::size_t n) {
  scanned_ = scanned_ > n ? scanned_ - n : 0;
  begin_ = begin_ > n ? begin_ - n : 0;
}

bool ReplyFramer::scan_container(std::string_view buf, std::size_t& i) {
  // Locals rather than members in the loop: the byte loads could alias the members, which would
  // otherwise be stored and reloaded around every structural byte.
  const char* p = buf.data();
  const std::size_t n = buf.size();
  std::size_t depth = depth_;
  bool in_string = in_string_;
  bool escaped = escaped_;
  bool closed = false;
  while (i < n) {
    if (in_string) {
      if (escaped) {
        escaped = false;
        ++i;
        continue;
      }
      i = skip_plain(buf, i, kInString);
      if (i == n) break;
      if (p[i++] == '\\') {
        escaped = true;
        continue;
      }
      in_string = false;
      if (depth == 0) {  // a bare string at the top level has ended
        closed = true;
        break;
      }
      continue;
    }
    i = skip_plain(buf, i, kStructural);
    if (i == n) break;
    const char c = p[i++];
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (--depth == 0) {
      closed = true;
      break;
    }
  }
  depth_ = depth;
  in_string_ = in_string;
  escaped_ = escaped;
  return closed;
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
    if (opens_container(c)) {
      depth_ = 1;
    } else if (c == '"') {
      in_string_ = true;
    } else {
      scalar_ = true;
    }
  }
  if (scalar_) {
    i = skip_plain(buf, i, kEndsScalar);
    if (i < buf.size()) return close_value(buf, begin_, i);
  } else if (scan_container(buf, i)) {
    return close_value(buf, begin_, i);
  }
  scanned_ = buf.size();
  return {};
}

}  // namespace corvalink
