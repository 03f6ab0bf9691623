// The host part of an Origin or a Host header, and which hosts count as this local network's:
// pure text rules, no lookup.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalink {

// The host of a browser origin ("scheme://host[:port]"), lower-cased; IPv6 literals keep their
// brackets. nullopt unless the scheme is "http" or "https" as browsers write it (lower case) and
// nothing but a host and an optional port follows: userinfo, a path (even "/"), a query or a
// fragment make it malformed.
std::optional<std::string> origin_host(std::string_view origin);

// A host as origin_host gives it, and a port (0 when a Host header leaves it out).
struct HostAndPort {
  std::string host;
  unsigned port = 0;
};

// The host and port of a browser origin, as origin_host reads it; the port is the scheme's own
// (80, 443) when the origin leaves it out, as browsers do for those.
std::optional<HostAndPort> origin_authority(std::string_view origin);

// The host of a Host header value ("host[:port]"), lower-cased, brackets kept; nullopt when
// malformed.
std::optional<std::string> host_header_host(std::string_view value);

// Whether `host` (lower-cased, as above) names a machine of the local network: "localhost", an
// IPv4 literal in 127/8, 10/8, 172.16/12 or 192.168/16, the IPv6 loopback "[::1]", or a name
// under ".local" (the mDNS names). Dotted-quad literals must be written as browsers write them
// (four decimal parts, no leading zeros).
bool is_lan_host(std::string_view host);

// The four octets of a dotted-quad IPv4 literal in canonical form; nullopt for anything else.
std::optional<unsigned> parse_ipv4_literal(std::string_view text);

}  // namespace corvalink
