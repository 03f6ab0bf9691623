// Access checks; stateless and reentrant, reading only configuration fixed at start-up.
#include "http/access.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "core/config.h"
#include "http/head.h"
#include "http/query.h"

namespace {

// Token carriers, tried in this order; a wrong one does not stop the next from being tried.
constexpr const char* kTokenHeaders[] = {"x-corvalink-token", "x-tessarune-token"};
constexpr const char* kTokenQueryParam = "token";

bool peer_is_local(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (addr.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

bool tokens_equal(std::string_view a, std::string_view b) {
  // Walk the expected token's full length whatever the candidate holds, folding differences.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  // The length test above is needed because this loop stops at the expected size: "ABCD" would
  // otherwise match an expected "ABC". A shorter candidate is padded with zero bytes, so "AB"
  // still takes three rounds.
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
    // The expected token goes first, since tokens_equal loops over its first argument.
    if (it != headers.end() && tokens_equal(token, it->second)) return true;
  }
  QueryMap q = parse_qs(raw_query);
  auto it = q.find(kTokenQueryParam);
  return it != q.end() && tokens_equal(token, it->second);
}

bool check_auth(int fd, const HeaderMap& headers, std::string_view raw_query) {
  if (g_access_token.empty()) return true;
  // When the token is enforced for everyone, the peer lookup is skipped; auth_allows ignores the
  // local flag in that case.
  bool local = !g_token_enforce_local && peer_is_local(fd);
  return auth_allows(g_access_token, g_token_enforce_local, local, headers, raw_query);
}

bool is_allowed_origin(std::string_view origin) {
  // A request without an Origin passes here and is left to the token check.
  if (origin.empty()) return true;
  std::string lower = to_lower(std::string(origin));
  std::size_t sep = lower.find("://");
  if (sep == std::string::npos) return false;
  std::string_view host = std::string_view(lower).substr(sep + 3);
  host = host.substr(0, host.find('/'));
  host = host.substr(0, host.find(':'));
  if (host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
  // ".local" has six characters, so the minimum of seven demands a name in front of it.
  if (host.size() >= 7 && host.ends_with(".local")) return true;
  return starts_with(host, "192.168.") || starts_with(host, "10.") || starts_with(host, "172.");
}

bool is_loopback_fd(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  return (ntohl(addr.sin_addr.s_addr) >> 24) == 127;
}
