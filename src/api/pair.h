// GET /api/pair and /api/pair/qr.svg: the address a phone scans to open the app with the PIN
// already in hand. Only the Mac itself is answered; everyone else is refused. With
// "?cid=<id>&seat=<secret>" the address also hands over a jam seat the admin made for that id,
// once the bridge has checked that the secret is the seat's.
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

// A pairing url that also carries a jam seat: "&cid=" and "&secret=" in the fragment (or "#cid="
// when the url has no fragment yet), percent-encoded, so a phone opening it takes that id.
std::string seat_url(std::string_view url, std::string_view client_id, std::string_view secret);

// {"ok":true,"url","lan_url"}; 404 when a seat is asked for that the jam table does not hold.
Reply get_pair(const PairServices& services, const Request& req);
// The QR code of that url, as image/svg+xml.
Reply get_pair_qr(const PairServices& services, const Request& req);

}  // namespace corvalink
