// Whether a host named in a request is this machine: one of its interface addresses or its own
// name. Asked only for hosts the local-network rule did not already accept.
#pragma once

#include <string_view>

namespace corvalink {

// `host` as host_header_host gives it (lower-cased, IPv6 literals in brackets). Reads the
// interface list and the machine name at each call, so an address taken after start-up counts.
bool is_this_machine(std::string_view host);

}  // namespace corvalink
