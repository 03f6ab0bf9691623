// The machine's LAN IPv4 address, as shown to phones in the readiness line and the advertisement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvalink {

inline constexpr const char* kNoLanIp = "127.0.0.1";

// The private-looking address test shared by the LAN address choice and the origin rule: a plain
// text prefix test for "192.168.", "10." and "172." (every 172.x counts, not only 172.16/12).
bool has_private_ipv4_prefix(std::string_view address);

// First private-looking address in the order given (10., 192.168., any 172.), skipping loopback
// and link-local; "127.0.0.1" when none qualifies.
std::string choose_lan_ip(const std::vector<std::string>& ipv4_addresses);

// choose_lan_ip over the interface addresses of this machine. Safe from any thread.
std::string get_lan_ip();

}  // namespace corvalink
