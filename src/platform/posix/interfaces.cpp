// getifaddrs and gethostname.
#include "platform/interfaces.h"

#include <ifaddrs.h>
#include <unistd.h>

#include <climits>

#include "platform/inet.h"

namespace corvalink {

std::vector<std::string> interface_addresses(bool with_ipv6) {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    const int family = it->ifa_addr->sa_family;
    if (family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
    } else if (family == AF_INET6 && with_ipv6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(it->ifa_addr)->sin6_addr, text, sizeof text);
    }
    if (text[0] != '\0') out.emplace_back(text);
  }
  freeifaddrs(list);
  return out;
}

std::string machine_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace corvalink
