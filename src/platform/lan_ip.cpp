// LAN address choice: a plain prefix test in interface order, no ranking between ranges.
#include "platform/lan_ip.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace corvalink {

namespace {

// Turns the interface list into one address: get_lan_ip collects the IPv4 entries as text and
// choose_lan_ip returns the first that passes the prefix test. A failed lookup or no match gives
// kNoLanIp instead of an empty string. No state is kept between calls.
constexpr std::string_view kPrivatePrefixes[] = {"192.168.", "10.", "172."};

}  // namespace

bool has_private_ipv4_prefix(std::string_view address) {
  for (std::string_view prefix : kPrivatePrefixes) {
    if (address.starts_with(prefix)) return true;
  }
  return false;
}

std::string choose_lan_ip(const std::vector<std::string>& ipv4_addresses) {
  for (const auto& ip : ipv4_addresses) {
    if (ip == "127.0.0.1" || ip.starts_with("169.254.")) continue;
    if (has_private_ipv4_prefix(ip)) return ip;
  }
  return kNoLanIp;
}

std::string get_lan_ip() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return kNoLanIp;
  std::vector<std::string> addresses;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface without an address has a null ifa_addr, so test it before reading sa_family.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* sin = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) addresses.emplace_back(text);
  }
  freeifaddrs(list);
  return choose_lan_ip(addresses);
}

}  // namespace corvalink
