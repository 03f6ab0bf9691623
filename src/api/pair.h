// GET /api/pair and /api/pair/qr.svg: the address a phone scans to open the app with the PIN
// already in hand. Only the Mac itself is answered; everyone else is refused.
#pragma once

#include <string>
#include <string_view>

#include "api/services.h"
#include "http/routes.h"

namespace corvalink {

// "http://<lan address>:<port>/": where phones on the LAN find the app.
std::string pair_lan_url(std::string_view lan_ip, int port);

// The LAN URL with the token in the fragment ("#pin=", percent-encoded), or as it is when
// there is no token. A fragment never leaves the phone's browser, so the PIN is not sent back
// to the bridge in a request line.
std::string pair_url(std::string_view lan_url, std::string_view token);

// {"ok":true,"url","lan_url"}.
Reply get_pair(Services& services, const Request& req);
// The QR code of that url, as image/svg+xml.
Reply get_pair_qr(Services& services, const Request& req);

}  // namespace corvalink
