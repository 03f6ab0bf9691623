// The upgrade route: admission, then the session on the connection's thread.
#include "api/ws_route.h"

#include "api/ws_messages.h"
#include "http/response.h"
#include "ws/session.h"

namespace corvalink {

namespace {

// False (after answering) when the upgrade may not go on.
bool admit_upgrade(const ApiPolicy& policy, const Request& req) {
  switch (policy.admit(req)) {
    case RequestPolicy::Admission::kOriginRefused:
      send_http(req.fd, 403, "Forbidden", kTextContentType, "Origin not allowed", "", false);
      return false;
    case RequestPolicy::Admission::kUnauthorized:
      send_http(req.fd, 401, "Access token required", kTextContentType, "Access token required", "", false);
      return false;
    case RequestPolicy::Admission::kAllowed:
      break;
  }
  if (!req.headers.count("sec-websocket-key")) {
    send_http(req.fd, 400, "Bad Request", kTextContentType, "Missing Sec-WebSocket-Key", "", false);
    return false;
  }
  return true;
}

}  // namespace

void upgrade_ws(const RealtimeServices& services, const ApiPolicy& policy, Request& req) {
  if (!admit_upgrade(policy, req)) return;
  const WsSessionInfo info{client_id_of(req.headers, req.query_map), secret_of(req.headers, req.query_map),
                           policy.is_this_machines_user(req)};
  std::shared_ptr<WsClient> joined;
  run_ws_session(
      req.fd, req.headers.at("sec-websocket-key"), services.hub,
      [&](const std::shared_ptr<WsClient>& client, const std::string& text) {
        handle_ws_text(services, policy, client, info, text);
      },
      [&](const std::shared_ptr<WsClient>& client) {
        joined = client;
        services.sessions.join(client, info);
      });
  if (joined) services.sessions.leave(joined);
}

}  // namespace corvalink
