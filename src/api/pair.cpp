// Phone pairing for the Mac's own page. The answers carry the PIN, so both routes check the
// requester themselves: a request that is not from this machine's user (another machine, or a
// page from another host in the Mac's browser) is refused even when it brought the PIN, and
// nothing here is logged.
#include "api/pair.h"

#include <string>

#include "api/this_machine.h"
#include "platform/lan_ip.h"
#include "platform/qr_svg.h"

namespace corvalink {

namespace {

constexpr const char* kPairRefused = "Appairage réservé au Mac du pont";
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

}  // namespace

std::string pair_lan_url(std::string_view lan_ip, int port) {
  return "http://" + std::string(lan_ip) + ":" + std::to_string(port) + "/";
}

std::string pair_url(std::string_view lan_url, std::string_view token) {
  std::string url(lan_url);
  if (!token.empty()) url += kPinFragment + percent_encode(token);
  return url;
}

Reply get_pair(Services& services, const Request& req) {
  if (!from_this_machines_user(req, services.http_port)) return refused();
  const std::string lan_url = pair_lan_url(get_lan_ip(), services.http_port);
  Json out = Json::object();
  out["ok"] = true;
  out["lan_url"] = lan_url;
  out["url"] = pair_url(lan_url, services.config.access_token);
  return {200, std::move(out)};
}

Reply get_pair_qr(Services& services, const Request& req) {
  if (!from_this_machines_user(req, services.http_port)) return refused();
  const std::string lan_url = pair_lan_url(get_lan_ip(), services.http_port);
  return answer_svg(qr_svg(pair_url(lan_url, services.config.access_token)));
}

}  // namespace corvalink
