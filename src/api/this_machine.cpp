// This machine's addresses and name, compared with a request's host.
#include "api/this_machine.h"

#include <algorithm>
#include <string>

#include "api/authority.h"
#include "http/head.h"
#include "platform/inet.h"
#include "platform/interfaces.h"
#include "platform/mdns_host.h"

namespace corvalink {

namespace {

// An address literal from a host: dotted IPv4 or bracketed IPv6, in network byte order.
struct Literal {
  int family = AF_UNSPEC;
  in_addr v4{};
  in6_addr v6{};
};

Literal parse_literal(std::string_view host) {
  Literal l;
  if (!host.empty() && host.front() == '[' && host.back() == ']') {
    const std::string inner(host.substr(1, host.size() - 2));
    if (inet_pton(AF_INET6, inner.c_str(), &l.v6) == 1) l.family = AF_INET6;
    return l;
  }
  const std::string text(host);
  if (inet_pton(AF_INET, text.c_str(), &l.v4) == 1) l.family = AF_INET;
  return l;
}

// Compared as text in the system's own spelling, as the interface list is written.
bool is_interface_address(const Literal& l) {
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(l.family, l.family == AF_INET ? static_cast<const void*>(&l.v4) : &l.v6, text, sizeof text)) {
    return false;
  }
  const std::vector<std::string> addresses = interface_addresses(l.family == AF_INET6);
  return std::find(addresses.begin(), addresses.end(), text) != addresses.end();
}

// The machine's own name, the same under ".local" (how a Mac answers mDNS), or the name the
// bridge advertises.
bool is_machine_name(std::string_view host) {
  if (host == mdns_host_name()) return true;
  const std::string name = to_lower(machine_name());
  if (name.empty()) return false;
  return host == name || host == name + kMdnsHostSuffix;
}

bool is_loopback_literal(const Literal& l) {
  if (l.family == AF_INET) return (ntohl(l.v4.s_addr) >> 24) == 127;
  return l.family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&l.v6);
}

constexpr std::string_view kLocalhost = "localhost";

}  // namespace

bool is_this_machine(std::string_view host) {
  if (host == kLocalhost) return true;
  const Literal l = parse_literal(host);
  if (l.family != AF_UNSPEC) return is_loopback_literal(l) || is_interface_address(l);
  return is_machine_name(host);
}

bool speaks_for_this_machine(const HeaderMap& headers, unsigned http_port) {
  auto origin = headers.find("origin");
  if (origin != headers.end() && !origin->second.empty()) {
    const std::optional<HostAndPort> page = origin_authority(origin->second);
    if (!page || page->port != http_port || !is_this_machine(page->host)) return false;
  }
  auto host = headers.find("host");
  if (host == headers.end() || host->second.empty()) return true;
  const std::optional<std::string> named = host_header_host(host->second);
  return named && is_this_machine(*named);
}

bool from_this_machines_user(const Request& req, unsigned http_port) {
  return req.peer.loopback && speaks_for_this_machine(req.headers, http_port);
}

}  // namespace corvalink
