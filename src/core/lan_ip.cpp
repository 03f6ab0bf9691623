// LAN address choice: a plain prefix test in interface order, no ranking between ranges.
#include "core/lan_ip.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace {

// Finds the IPv4 address to show to other devices: get_lan_ip copies the interface addresses out
// as text, and choose_lan_ip returns the first that passes its prefix tests.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string choose_lan_ip(const std::vector<std::string>& ipv4_addresses) {
  for (const auto& ip : ipv4_addresses) {
    if (ip == "127.0.0.1" || starts_with(ip, "169.254.")) continue;
    if (starts_with(ip, "192.168.") || starts_with(ip, "10.") || starts_with(ip, "172.")) return ip;
  }
  return kNoLanIp;
}

std::string get_lan_ip() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return kNoLanIp;
  std::vector<std::string> addresses;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface may have no address at all, and the cast below holds for AF_INET entries only.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* sin = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) addresses.emplace_back(text);
  }
  freeifaddrs(list);
  return choose_lan_ip(addresses);
}
