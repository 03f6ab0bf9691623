// Who may use the API: the Origin and Host allow-lists and the token (PIN) test, as pure rules.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "http/request.h"

namespace corvalink {

// The token a request presents. A request carries it in one place (the x-corvalink-token or
// x-tessarune-token header, or the "token" query parameter); carriers that disagree are
// kConflicting, so that one request is one guess. Empty carriers count as absent.
struct PresentedToken {
  enum class Kind { kNone, kOne, kConflicting };
  Kind kind = Kind::kNone;
  std::string value;  // kOne only
};
PresentedToken presented_token(const HeaderMap& headers, const QueryMap& query);
// Whether a header name (lower-cased) or a query parameter is one of the token's carriers.
bool is_token_header(std::string_view name);
bool is_token_param(std::string_view name);

// The token decision with the peer already classified: an empty token lets everyone in; a PIN
// (enforce_local false) lets this machine in without it; otherwise the one token presented must
// equal it.
bool auth_allows(const std::string& token, bool enforce_local, bool peer_is_local,
                 const HeaderMap& headers, const QueryMap& query);

// Pages served from the local network (localhost, private and loopback IPv4 literals, [::1],
// names under .local) over http or https may talk to the bridge; an empty origin is allowed.
bool is_allowed_origin(std::string_view origin);

// Whether a host (lower-cased, IPv6 in brackets) is this machine.
using ThisMachineTest = std::function<bool(std::string_view host)>;

// The origin test with this machine's own addresses and names added: the app opened through an
// address outside the private blocks (a VPN's, a carrier-grade NAT's) still talks to its bridge.
bool is_allowed_origin(std::string_view origin, const ThisMachineTest& is_this_machine);

// The Host header test that stops DNS rebinding: a local-network host as for origins, or this
// machine's own address or name. An empty or absent Host is allowed (HTTP/1.0 clients).
bool is_allowed_host(std::string_view host_header, const ThisMachineTest& is_this_machine);

// Byte-for-byte equality whose run time does not depend on where the bytes differ.
bool tokens_equal(std::string_view a, std::string_view b);

}  // namespace corvalink
