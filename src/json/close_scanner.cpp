// The close scan, table-driven: only the bytes that matter stop the inner loops, which keeps
// framing near memory speed on large values.
#include "json/close_scanner.h"

#include <array>

namespace corvalink {

namespace {

constexpr auto make_table(std::string_view special) {
  std::array<bool, 256> t{};
  for (char c : special) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto kStructural = make_table("\"{}[]");
constexpr auto kInString = make_table("\"\\");

std::size_t skip_plain(const char* p, std::size_t i, std::size_t n, const std::array<bool, 256>& special) {
  while (i < n && !special[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

}  // namespace

void CloseScanner::begin(char opener) {
  depth_ = opener == '"' ? 0 : 1;
  in_string_ = opener == '"';
  escaped_ = false;
}

bool CloseScanner::scan(std::string_view buf, std::size_t& i) {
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
      i = skip_plain(p, i, n, kInString);
      if (i == n) break;
      if (p[i++] == '\\') {
        escaped = true;
        continue;
      }
      in_string = false;
      if (depth == 0) {  // a string at the top level has ended
        closed = true;
        break;
      }
      continue;
    }
    i = skip_plain(p, i, n, kStructural);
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

}  // namespace corvalink
