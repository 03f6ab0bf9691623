// Query-string decoding.
#include "http/query.h"

#include <cstdlib>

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

QueryMap parse_qs(std::string_view query) {
  QueryMap out;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      out[url_decode(piece)] = "";
    } else {
      out[url_decode(piece.substr(0, eq))] = url_decode(piece.substr(eq + 1));
    }
  }
  return out;
}

}  // namespace corvalink
