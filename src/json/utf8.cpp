// UTF-8 units after Unicode's table of well-formed byte sequences: the lead byte fixes the
// length and the allowed range of the second byte; later bytes are plain continuations.
#include "json/utf8.h"

namespace corvalink {

namespace {

struct LeadRule {
  std::size_t len;             // bytes of the whole character; 0 for a byte that never leads
  unsigned char second_lo;     // allowed range of the second byte
  unsigned char second_hi;
};

constexpr LeadRule lead_rule(unsigned char b) {
  if (b < 0x80) return {1, 0, 0};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // below A0 would be overlong
  if (b == 0xED) return {3, 0x80, 0x9F};  // A0 and above would be a surrogate
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};  // below 90 would be overlong
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // 90 and above would pass U+10FFFF
  return {0, 0, 0};                       // continuation bytes, C0, C1, F5..FF
}

constexpr bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

}  // namespace

Utf8Unit utf8_unit(std::string_view s, std::size_t at) {
  if (at >= s.size()) return {};
  const auto lead = static_cast<unsigned char>(s[at]);
  const LeadRule rule = lead_rule(lead);
  if (rule.len == 1) return {1, true};
  if (rule.len == 0) return {1, false};
  std::size_t len = 1;
  while (len < rule.len && at + len < s.size()) {
    const auto b = static_cast<unsigned char>(s[at + len]);
    const bool ok = len == 1 ? in(b, rule.second_lo, rule.second_hi) : in(b, 0x80, 0xBF);
    if (!ok) break;
    ++len;
  }
  return {len, len == rule.len};
}

bool utf8_valid(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Unit u = utf8_unit(s, i);
    if (!u.valid) return false;
    i += u.len;
  }
  return true;
}

std::string utf8_repair(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const Utf8Unit u = utf8_unit(s, i);
    if (u.valid) {
      out.append(s, i, u.len);
    } else {
      out.append(kUtf8Replacement);
    }
    i += u.len;
  }
  return out;
}

std::string_view utf8_cut_bytes(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t next = end + utf8_unit(s, end).len;
    if (next > max_bytes) break;
    end = next;
  }
  return s.substr(0, end);
}

std::string_view utf8_cut_chars(std::string_view s, std::size_t max_units) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < max_units && end < s.size(); ++n) end += utf8_unit(s, end).len;
  return s.substr(0, end);
}

}  // namespace corvalink
