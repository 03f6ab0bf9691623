// The machine's LAN IPv4 address, as shown to phones in the readiness line and the advertisement.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kNoLanIp = "127.0.0.1";

// First private-looking address in the order given (10., 192.168., any 172.), skipping loopback
// and link-local; "127.0.0.1" when none qualifies.
std::string choose_lan_ip(const std::vector<std::string>& ipv4_addresses);

// choose_lan_ip over the interface addresses of this machine. Safe from any thread.
std::string get_lan_ip();
