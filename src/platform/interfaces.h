// This machine as the network sees it: the addresses of its interfaces and its name.
#pragma once

#include <string>
#include <vector>

namespace corvalink {

// Every address of every interface in the system's order, as numeric text (as inet_ntop writes
// it); IPv6 ones too when `with_ipv6`. Empty when the list cannot be read.
std::vector<std::string> interface_addresses(bool with_ipv6);

// The machine's name as the system gives it (gethostname); empty when it has none.
std::string machine_name();

}  // namespace corvalink
