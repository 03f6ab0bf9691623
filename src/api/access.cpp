// Access rules; stateless and reentrant.
#include "api/access.h"

#include "http/head.h"
#include "http/query.h"
#include "platform/lan_ip.h"

namespace corvalink {

namespace {

// Token carriers, tried in this order; a wrong one does not stop the next from being tried.
constexpr const char* kTokenHeaders[] = {"x-corvalink-token", "x-tessarune-token"};
constexpr const char* kTokenQueryParam = "token";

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

bool auth_allows(const std::string& token, bool enforce_local, bool is_local,
                 const HeaderMap& headers, std::string_view raw_query) {
  if (token.empty()) return true;
  if (!enforce_local && is_local) return true;
  for (const char* name : kTokenHeaders) {
    auto it = headers.find(name);
    if (it != headers.end() && tokens_equal(token, it->second)) return true;
  }
  QueryMap q = parse_qs(raw_query);
  auto it = q.find(kTokenQueryParam);
  return it != q.end() && tokens_equal(token, it->second);
}

bool is_allowed_origin(std::string_view origin) {
  if (origin.empty()) return true;
  std::string lower = to_lower(std::string(origin));
  std::size_t sep = lower.find("://");
  if (sep == std::string::npos) return false;
  std::string_view host = std::string_view(lower).substr(sep + 3);
  host = host.substr(0, host.find('/'));
  host = host.substr(0, host.find(':'));
  if (host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
  if (host.size() >= 7 && host.ends_with(".local")) return true;
  return has_private_ipv4_prefix(host);
}

}  // namespace corvalink
