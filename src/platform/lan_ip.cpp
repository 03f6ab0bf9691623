// LAN address choice: a plain prefix test in interface order, no ranking between ranges.
#include "platform/lan_ip.h"

#include "platform/interfaces.h"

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

std::string get_lan_ip() { return choose_lan_ip(interface_addresses(false)); }

}  // namespace corvalink
