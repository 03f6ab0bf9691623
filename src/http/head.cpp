// Request-line and header parsing, lenient in the ways clients rely on.
#include "http/head.h"

#include <optional>

namespace corvalink {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits the request line on runs of blanks; the third token (the version) is ignored.
void parse_request_line(std::string_view line, RequestHead& out) {
  std::string* fields[] = {&out.method, &out.target};
  std::size_t i = 0;
  for (std::string* field : fields) {
    while (i < line.size() && is_blank(line[i])) ++i;
    // With no token left, start equals the line's size and substr gives an empty string, so a line
    // of just "GET" leaves the target empty.
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    *field = std::string(line.substr(start, i - start));
  }
}

constexpr std::string_view kContentLength = "content-length";

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Every Content-Length line, and every member of a comma-separated one, must name the same
// length; the first one seen is kept in `length`.
void note_length(std::string_view value, std::optional<std::string>& length, bool& conflicting) {
  // Members are compared as text: "5, 5" agrees, while "5, 6", "5, 05" and "5," (an empty last
  // member) all set the conflict flag. The flag is never cleared again.
  while (true) {
    const std::size_t comma = value.find(',');
    const std::string_view member = trim_blanks(value.substr(0, comma));
    if (!length) length = std::string(member);
    if (member.empty() || member != *length) conflicting = true;
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

void parse_header_line(std::string_view line, RequestHead& out, std::optional<std::string>& length) {
  std::size_t colon = line.find(':');
  // A line without a colon is dropped, the empty line included.
  if (colon == std::string_view::npos) return;
  std::size_t v = colon + 1;
  while (v < line.size() && is_blank(line[v])) ++v;
  std::string name = to_lower(std::string(line.substr(0, colon)));
  // Must run before the next line, which moves name away. Lengths are noted here because the map
  // keeps only the last of several lines with the same name.
  if (name == kContentLength) note_length(line.substr(v), length, out.conflicting_length);
  out.headers[std::move(name)] = std::string(line.substr(v));
}

}  // namespace

std::string to_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

RequestHead parse_head(std::string_view head) {
  RequestHead out;
  std::optional<std::string> length;
  bool first = true;
  while (true) {
    // Lines end at "\n" and a "\r" before it is cut off, so both CRLF and bare LF are accepted.
    std::size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      parse_request_line(line, out);
      first = false;
    } else {
      parse_header_line(line, out, length);
    }
    // Tested after the line is handled, since the last line has no newline: the terminator is not
    // part of head.
    if (nl == std::string_view::npos) break;
    head.remove_prefix(nl + 1);
  }
  // Replaces the raw text stored by parse_header_line with the agreed single value: "5, 5" becomes
  // "5". On a conflict the raw text stays, and conflicting_length tells the caller.
  if (length && !out.conflicting_length) out.headers[std::string(kContentLength)] = *length;
  std::size_t q = out.target.find('?');
  // Without a "?" q is npos and the path is the whole target. "/a?x=1?y" gives path "/a" and query
  // "x=1?y", as only the first "?" splits.
  out.path = out.target.substr(0, q);
  out.query = q == std::string::npos ? "" : out.target.substr(q + 1);
  return out;
}

}  // namespace corvalink
