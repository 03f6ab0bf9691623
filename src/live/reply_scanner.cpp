// Incremental end-of-value detection for replies on the command channel.
#include "live/reply_scanner.h"

#include <array>

namespace corvalink {

namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes that matter inside a container (outside strings) and inside a string; every other byte
// is skipped in a tight loop, which keeps framing near memory speed on large replies.
constexpr auto make_table(std::string_view special) {
  std::array<bool, 256> t{};
  for (char c : special) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto kStructural = make_table("\"{}[]");
constexpr auto kInString = make_table("\"\\");

std::size_t skip_plain(std::string_view buf, std::size_t i, const std::array<bool, 256>& special) {
  while (i < buf.size() && !special[static_cast<unsigned char>(buf[i])]) ++i;
  return i;
}

}  // namespace

std::size_t ReplyScanner::scan_value(std::string_view buf, std::size_t i) {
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
  value_closed_ = closed;
  return i;
}

ReplyScanner::State ReplyScanner::feed(std::string_view buffer) {
  if (hopeless_) return State::kIncomplete;
  const std::size_t from = scanned_;
  const bool was_closed = value_closed_;
  std::size_t i = scanned_;
  if (!started_) {
    while (i < buffer.size() && is_ws(buffer[i])) ++i;
    if (i < buffer.size()) {
      started_ = true;
      start_ = i;
      const char c = buffer[i++];
      if (c == '{' || c == '[') {
        depth_ = 1;
      } else if (c == '"') {
        in_string_ = true;
      } else {
        scalar_ = true;
      }
    }
  }
  if (started_ && !scalar_ && !value_closed_) i = scan_value(buffer, i);
  if (value_closed_) {
    for (; i < buffer.size(); ++i) {
      if (is_ws(buffer[i])) continue;
      hopeless_ = true;
      scanned_ = buffer.size();
      return State::kIncomplete;
    }
  }
  scanned_ = buffer.size();

  if (scalar_) {
    // A bare scalar is tiny when valid; once a prefix longer than any literal fails, no
    // further byte can fix it, so parsing stops being attempted there.
    return from <= start_ + kLongestLiteral ? State::kTryParse : State::kIncomplete;
  }
  // A container or string is offered once, when it closes: whitespace that follows cannot turn
  // a failed parse into a good one, and anything else after it never parses.
  return value_closed_ && !was_closed ? State::kTryParse : State::kIncomplete;
}

}  // namespace corvalink
