// The host name the advertisement maps to the bridge's address: "corvalink-<machine>.local".
#pragma once

#include <string>
#include <string_view>

namespace corvalink {

inline constexpr const char* kMdnsHostPrefix = "corvalink";
inline constexpr const char* kMdnsHostSuffix = ".local";
inline constexpr std::size_t kMdnsLabelMax = 63;  // longest DNS label, in bytes

// The name for a machine called `machine_name` (as gethostname gives it): its first label,
// lower-cased, every character outside a-z, 0-9 and '-' turned into '-', after the prefix.
// An empty or unusable machine name gives "corvalink.local".
std::string mdns_host_name_for(std::string_view machine_name);

// The name for this machine.
std::string mdns_host_name();

}  // namespace corvalink
