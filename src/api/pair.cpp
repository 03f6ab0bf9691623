// Phone pairing for the Mac's own page. The answers carry the PIN, so both routes check the
// requester themselves: a request that is not from this machine's user (another machine, or a
// page from another host in the Mac's browser) is refused even when it brought the PIN, and
// nothing here is logged.
#include "api/pair.h"

#include <mutex>
#include <string>

#include "api/this_machine.h"
#include "jam/jam_secrets.h"
#include "platform/lan_ip.h"
#include "platform/qr_svg.h"

namespace corvalink {

namespace {

constexpr const char* kPairRefused = "Appairage réservé au Mac du pont";
constexpr const char* kUnknownSeat = "Place inconnue dans le tableau Jam";
constexpr const char* kPinFragment = "#pin=";
constexpr const char* kSvgContentType = "image/svg+xml";

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

Reply refused() { return error_reply(403, kPairRefused); }

Reply answer_svg(std::string svg) {
  Reply r;
  r.content_type = kSvgContentType;
  r.raw_body = std::move(svg);
  return r;
}

// The url to hand out: the pairing url, with the seat the query names when it does. False when
// the query names a seat whose secret is not on record (a stale or mistyped invitation).
bool url_for(const PairServices& services, const Request& req, const std::string& lan_url, std::string& url) {
  url = pair_url(lan_url, services.config.access_token);
  const QueryMap& query = req.query_map;
  const auto cid = query.find("cid");
  const auto seat = query.find("seat");
  if (cid == query.end() && seat == query.end()) return true;
  if (cid == query.end() || seat == query.end()) return false;
  if (!services.jam.holds_secret(cid->second, seat->second)) return false;
  url = seat_url(url, cid->second, seat->second);
  return true;
}

}  // namespace

std::string pair_lan_url(std::string_view lan_ip, int port) {
  return "http://" + std::string(lan_ip) + ":" + std::to_string(port) + "/";
}

std::string pair_url(std::string_view lan_url, std::string_view token) {
  std::string url(lan_url);
  if (!token.empty()) url += kPinFragment + percent_encode(token);
  return url;
}

std::string seat_url(std::string_view url, std::string_view client_id, std::string_view secret) {
  std::string out(url);
  out += out.find('#') == std::string::npos ? "#" : "&";
  out += "cid=" + percent_encode(client_id) + "&secret=" + percent_encode(secret);
  return out;
}

Reply get_pair(const PairServices& services, const Request& req) {
  if (!from_this_machines_user(req, services.http_port)) return refused();
  const std::string lan_url = pair_lan_url(get_lan_ip(), services.http_port);
  std::string url;
  if (!url_for(services, req, lan_url, url)) return error_reply(404, kUnknownSeat);
  Json out = Json::object();
  out["ok"] = true;
  out["lan_url"] = lan_url;
  out["url"] = std::move(url);
  return {200, std::move(out)};
}

Reply get_pair_qr(const PairServices& services, const Request& req) {
  if (!from_this_machines_user(req, services.http_port)) return refused();
  std::string url;
  if (!url_for(services, req, pair_lan_url(get_lan_ip(), services.http_port), url)) return error_reply(404, kUnknownSeat);
  return answer_svg(qr_svg(url));
}

}  // namespace corvalink
