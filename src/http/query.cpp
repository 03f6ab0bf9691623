// Query-string decoding and splitting.
#include "http/query.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace corvalink {

namespace {

// The two characters read by strtol in base 16, as the decoding rule says; only the low 8 bits
// of the value are kept.
char decode_pair(char hi, char lo) {
  const char text[3] = {hi, lo, '\0'};
  return static_cast<char>(std::strtol(text, nullptr, 16) & 0xFF);
}

}  // namespace

std::string url_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < s.size()) {
      out += decode_pair(s[i + 1], s[i + 2]);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Calls visit(name, value) for each non-empty "&" piece, both still encoded; a piece without "="
// has no value.
template <typename Visit>
void for_each_piece(std::string_view query, Visit visit) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    visit(piece.substr(0, eq), eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1));
  }
}

}  // namespace

QueryMap parse_qs(std::string_view query) {
  QueryMap out;
  for_each_piece(query, [&](std::string_view name, std::string_view value) {
    out[url_decode(name)] = url_decode(value);
  });
  return out;
}

std::vector<std::string> repeated_names(std::string_view query) {
  std::set<std::string> seen;
  std::vector<std::string> repeated;
  for_each_piece(query, [&](std::string_view raw_name, std::string_view) {
    std::string name = url_decode(raw_name);
    if (seen.insert(name).second) return;
    if (std::find(repeated.begin(), repeated.end(), name) == repeated.end()) repeated.push_back(std::move(name));
  });
  return repeated;
}

}  // namespace corvalink
