// Whether a host named in a request is this machine, and whether a request from this machine
// speaks for its user rather than for a page from elsewhere.
#pragma once

#include <string_view>

#include "http/request.h"

namespace corvalink {

// `host` as host_header_host gives it (lower-cased, IPv6 literals in brackets): "localhost", a
// loopback literal, one of the interface addresses, the machine's name (alone or under
// ".local") or the name the bridge advertises. Reads the interface list and the machine name at
// each call, so an address taken after start-up counts.
bool is_this_machine(std::string_view host);

// A loopback peer is the Mac's user only when what it runs is the bridge's own page or no page
// at all: no Origin, or an Origin naming this machine on the bridge's port `http_port`, and a
// Host (when there is one) naming this machine. A page from any other host, opened in the Mac's
// browser, reaches the bridge from loopback too, and must be treated like a phone.
bool speaks_for_this_machine(const HeaderMap& headers, unsigned http_port);

// The peer is this machine and the request speaks for its user: it gets the Mac's rights (no
// PIN with the PIN file's token, the pairing routes, the jam admin's rights).
bool from_this_machines_user(const Request& req, unsigned http_port);

}  // namespace corvalink
