// This machine's addresses (getifaddrs) and name (gethostname), compared with a request's host.
#include "api/this_machine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "api/authority.h"
#include "http/head.h"
#include "platform/mdns_host.h"
#include "platform/socket.h"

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

bool is_interface_address(const Literal& l) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != l.family) continue;
    if (l.family == AF_INET) {
      found = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr == l.v4.s_addr;
    } else {
      found = std::memcmp(&reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr, &l.v6, sizeof l.v6) == 0;
    }
  }
  freeifaddrs(list);
  return found;
}

// The machine's own name, the same under ".local" (how a Mac answers mDNS), or the name the
// bridge advertises.
bool is_machine_name(std::string_view host) {
  if (host == mdns_host_name()) return true;
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return false;
  const std::string name = to_lower(buf);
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
