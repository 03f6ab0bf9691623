// Access rules; stateless and reentrant.
#include "api/access.h"

#include <algorithm>

#include "api/authority.h"
#include "http/query.h"

namespace corvalink {

namespace {

// Token carriers. One request may use any of them, but only with one value.
constexpr const char* kTokenHeaders[] = {"x-corvalink-token", "x-tessarune-token"};
constexpr const char* kTokenQueryParam = "token";

// A PIN typed or pasted with blanks around it is still the PIN, not a wrong guess.
std::string_view trim_blanks(std::string_view s) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

// Adds one carrier's value, blanks around it dropped; false once two values differ.
bool add_carrier(PresentedToken& p, std::string_view raw) {
  const std::string_view value = trim_blanks(raw);
  if (value.empty()) return true;
  if (p.kind == PresentedToken::Kind::kNone) {
    p.kind = PresentedToken::Kind::kOne;
    p.value = value;
    return true;
  }
  if (p.value == value) return true;
  p.kind = PresentedToken::Kind::kConflicting;
  p.value.clear();
  return false;
}

}  // namespace

bool tokens_equal(std::string_view a, std::string_view b) {
  // Walk the expected token's full length whatever the candidate holds, folding differences.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(a[i]) ^ cb;
  }
  return diff == 0;
}

bool is_token_header(std::string_view name) {
  return std::find(std::begin(kTokenHeaders), std::end(kTokenHeaders), name) != std::end(kTokenHeaders);
}

bool is_token_param(std::string_view name) { return name == kTokenQueryParam; }

PresentedToken presented_token(const HeaderMap& headers, const QueryMap& query) {
  PresentedToken p;
  for (const char* name : kTokenHeaders) {
    auto it = headers.find(name);
    if (it != headers.end() && !add_carrier(p, it->second)) return p;
  }
  auto it = query.find(kTokenQueryParam);
  if (it != query.end()) add_carrier(p, it->second);
  return p;
}

bool auth_allows(const std::string& token, bool enforce_local, bool is_local,
                 const HeaderMap& headers, const QueryMap& query) {
  if (token.empty()) return true;
  if (!enforce_local && is_local) return true;
  const PresentedToken p = presented_token(headers, query);
  return p.kind == PresentedToken::Kind::kOne && tokens_equal(token, p.value);
}

bool is_allowed_origin(std::string_view origin) {
  if (origin.empty()) return true;
  const std::optional<std::string> host = origin_host(origin);
  return host && is_lan_host(*host);
}

bool is_allowed_origin(std::string_view origin, const ThisMachineTest& is_this_machine) {
  if (is_allowed_origin(origin)) return true;
  const std::optional<std::string> host = origin_host(origin);
  return host && is_this_machine(*host);
}

bool is_allowed_host(std::string_view host_header, const ThisMachineTest& is_this_machine) {
  if (host_header.empty()) return true;
  const std::optional<std::string> host = host_header_host(host_header);
  if (!host) return false;
  return is_lan_host(*host) || is_this_machine(*host);
}

}  // namespace corvalink
