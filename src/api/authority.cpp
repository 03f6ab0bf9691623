// Origin and Host parsing. Browsers serialise origins canonically (lower-case scheme and host,
// no default port, no path), so anything else did not come from a page and is refused.
#include "api/authority.h"

#include <charconv>

#include "http/head.h"
#include "platform/inet.h"

namespace corvalink {

namespace {

constexpr std::string_view kSchemeSeparator = "://";
// The schemes a page talking to the bridge may have, with the port an origin leaves out.
struct Scheme {
  std::string_view name;
  unsigned default_port;
};
constexpr Scheme kAllowedSchemes[] = {{"http", 80}, {"https", 443}};
constexpr std::string_view kLocalhost = "localhost";
constexpr std::string_view kMdnsSuffix = ".local";
constexpr unsigned kMaxPort = 65535;
constexpr std::size_t kMaxLabel = 63;  // longest DNS label, in bytes

// Private and loopback IPv4 blocks as (network, prefix length).
struct Block {
  unsigned network;
  int prefix;
};
constexpr Block kLanBlocks[] = {
    {0x7F000000u, 8},   // 127.0.0.0/8
    {0x0A000000u, 8},   // 10.0.0.0/8
    {0xAC100000u, 12},  // 172.16.0.0/12
    {0xC0A80000u, 16},  // 192.168.0.0/16
};

bool in_block(unsigned address, const Block& b) {
  const unsigned mask = b.prefix == 0 ? 0u : ~0u << (32 - b.prefix);
  return (address & mask) == b.network;
}

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A port after the host: 1 to 5 digits, at most 65535.
bool is_port(std::string_view s) {
  if (s.empty() || s.size() > 5 || !is_digits(s)) return false;
  unsigned n = 0;
  std::from_chars(s.data(), s.data() + s.size(), n);
  return n <= kMaxPort;
}

// A host name made of non-empty labels of letters, digits, '-' and '_'.
bool is_host_name(std::string_view s) {
  if (s.empty()) return false;
  std::size_t label = 0;
  for (char c : s) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok || ++label > kMaxLabel) return false;
  }
  return label > 0;
}

bool is_ipv6_literal(std::string_view bracketed) {
  if (bracketed.size() < 3 || bracketed.front() != '[' || bracketed.back() != ']') return false;
  const std::string inner(bracketed.substr(1, bracketed.size() - 2));
  in6_addr a{};
  return inet_pton(AF_INET6, inner.c_str(), &a) == 1;
}

// "host[:port]" with the host lower-cased and the port as written ("" when absent); nullopt for
// anything else.
std::optional<HostAndPort> split_authority(std::string_view authority) {
  const std::string lower = to_lower(std::string(authority));
  std::string_view rest = lower;
  std::string_view host;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
    rest.remove_prefix(close + 1);
    if (!is_ipv6_literal(host)) return std::nullopt;
  } else {
    host = rest.substr(0, rest.find(':'));
    rest.remove_prefix(host.size());
    if (!is_host_name(host)) return std::nullopt;
  }
  if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1)))) return std::nullopt;
  HostAndPort out{std::string(host), 0};
  if (!rest.empty()) std::from_chars(rest.data() + 1, rest.data() + rest.size(), out.port);
  return out;
}

}  // namespace

std::optional<unsigned> parse_ipv4_literal(std::string_view text) {
  unsigned address = 0;
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = text.find('.');
    const std::string_view digits = part == 3 ? text : text.substr(0, dot);
    if (part < 3 && dot == std::string_view::npos) return std::nullopt;
    if (!is_digits(digits) || digits.size() > 3 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    unsigned octet = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), octet);
    if (octet > 255) return std::nullopt;
    address = (address << 8) | octet;
    text.remove_prefix(part == 3 ? text.size() : dot + 1);
  }
  return address;
}

std::optional<HostAndPort> origin_authority(std::string_view origin) {
  const std::size_t sep = origin.find(kSchemeSeparator);
  if (sep == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = origin.substr(0, sep);
  const Scheme* known = nullptr;
  for (const Scheme& s : kAllowedSchemes) {
    if (scheme == s.name) known = &s;
  }
  if (!known) return std::nullopt;
  std::optional<HostAndPort> authority = split_authority(origin.substr(sep + kSchemeSeparator.size()));
  if (authority && authority->port == 0) authority->port = known->default_port;
  return authority;
}

std::optional<std::string> origin_host(std::string_view origin) {
  std::optional<HostAndPort> authority = origin_authority(origin);
  if (!authority) return std::nullopt;
  return std::move(authority->host);
}

std::optional<std::string> host_header_host(std::string_view value) {
  std::optional<HostAndPort> authority = split_authority(value);
  if (!authority) return std::nullopt;
  return std::move(authority->host);
}

bool is_lan_host(std::string_view host) {
  if (host.empty()) return false;
  if (host == kLocalhost || host == "[::1]") return true;
  if (std::optional<unsigned> v4 = parse_ipv4_literal(host)) {
    for (const Block& b : kLanBlocks) {
      if (in_block(*v4, b)) return true;
    }
    return false;
  }
  if (host.front() == '[') {
    const std::string inner(host.substr(1, host.size() - 2));
    in6_addr a{};
    return inet_pton(AF_INET6, inner.c_str(), &a) == 1 && IN6_IS_ADDR_LOOPBACK(&a);
  }
  return host.size() > kMdnsSuffix.size() && host.ends_with(kMdnsSuffix) && is_host_name(host);
}

}  // namespace corvalink
