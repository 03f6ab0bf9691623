// Incremental end-of-value detection for replies on the command channel.
#include "live/reply_scanner.h"

#include <array>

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

ReplyScanner::State ReplyScanner::feed(std::string_view buffer) {
  if (hopeless_) return State::kIncomplete;
  const std::size_t from = scanned_;
  const bool was_closed = value_closed_;
  for (std::size_t i = scanned_; i < buffer.size(); ++i) {
    if (started_ && !scalar_ && !value_closed_ && !escaped_) {
      i = skip_plain(buffer, i, in_string_ ? kInString : kStructural);
      if (i == buffer.size()) break;
    }
    const char c = buffer[i];
    if (value_closed_) {
      if (!is_ws(c)) {
        hopeless_ = true;
        scanned_ = buffer.size();
        return State::kIncomplete;
      }
      continue;
    }
    if (!started_) {
      if (is_ws(c)) continue;
      started_ = true;
      start_ = i;
      if (c == '{' || c == '[') {
        depth_ = 1;
      } else if (c == '"') {
        in_string_ = true;
      } else {
        scalar_ = true;
      }
      continue;
    }
    if (scalar_) continue;
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
        if (depth_ == 0) value_closed_ = true;
      }
      continue;
    }
    if (c == '"') {
      in_string_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if (c == '}' || c == ']') {
      if (--depth_ == 0) value_closed_ = true;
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
