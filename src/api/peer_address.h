// The connected peer's address as text, the key of per-address bookkeeping.
#pragma once

#include <string>

namespace corvalink {

// Dotted IPv4 or IPv6 text without the port; "" when the socket has no peer address.
std::string peer_address(int fd);

}  // namespace corvalink
