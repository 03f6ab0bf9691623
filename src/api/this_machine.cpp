// This machine's addresses (getifaddrs) and name (gethostname), compared with a request's host.
#include "api/this_machine.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "http/head.h"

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

bool is_machine_name(std::string_view host) {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return false;
  return to_lower(buf) == host;
}

}  // namespace

bool is_this_machine(std::string_view host) {
  const Literal l = parse_literal(host);
  if (l.family != AF_UNSPEC) return is_interface_address(l);
  return is_machine_name(host);
}

}  // namespace corvalink
