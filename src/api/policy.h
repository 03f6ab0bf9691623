// ApiPolicy: the one pre-routing step of every API request and every WebSocket session:
// origin, token, client id, loopback, the jam gate and the activity stamp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/pin_throttle.h"
#include "http/request.h"
#include "http/routes.h"
#include "jam/jam_state.h"
#include "live/activity.h"
#include "platform/clock.h"

namespace corvalink {

struct Config;

// The client id a request names: the first non-empty of the x-corvalink-client and
// x-tessarune-client headers (an empty x-corvalink-client ends the header search), else the
// "cid" query parameter, else "".
std::string client_id_of(const HeaderMap& headers, const QueryMap& query);

// The jam secret a request carries: the x-corvalink-secret header when non-empty (HTTP), else
// the "secret" query parameter (WebSocket, whose browser clients cannot set headers), else "".
std::string secret_of(const HeaderMap& headers, const QueryMap& query);

class ApiPolicy final : public RequestPolicy {
 public:
  // `http_port`: the port the bridge bound, which the Mac's own pages name in their origin.
  ApiPolicy(const Config& config, unsigned http_port, JamState& jam, Activity& activity,
            SteadyClock clock = steady_seconds);

  // A local-network origin, or one naming this machine by any of its addresses.
  bool origin_allowed(std::string_view origin) const override;
  // The Mac's rights: a loopback peer whose origin and Host name this machine and this bridge.
  bool is_this_machines_user(const Request& req) const;
  // Origin, then Host (a refused Host is answered as a refused origin), then the token: one
  // token per request, and a peer other than this machine that keeps sending wrong ones is
  // refused for a while without its token being looked at.
  Admission admit(const Request& req) const override;
  // Fills the request's client id and loopback flag. A network request that names an id whose
  // jam secret is on record without carrying it gets the client id "", for everything after.
  void identify(Request& req) const override;
  // The jam gate for the POST path and body, then the activity stamp.
  std::optional<Reply> before_post(Request& req) const override;
  // The token's carriers: each may be given once.
  bool is_credential_header(std::string_view name) const override;
  bool is_credential_param(std::string_view name) const override;
  // The id a requester acts as now: `claimed`, or "" when it came from the network and a secret
  // other than `carried` is on record for that id. A WebSocket session asks at every message, so
  // an id claimed with a secret after the session opened is no longer the session's.
  std::string verified_id(const std::string& claimed, bool loopback, const std::string& carried) const;
  // The jam gate for an identified POST request, under the rule its route declares (the admin
  // class for a path without one): nullopt to go on, with capped values lowered in the body,
  // else the 403 refusal with "jam_denied".
  std::optional<Reply> jam_gate(Request& req) const;
  // Notes that a user just acted, so that the telemetry poller stands aside.
  void stamp_touch() const;

 private:
  const Config& config_;
  const unsigned http_port_;
  JamState& jam_;
  Activity& activity_;
  const SteadyClock clock_;
  mutable PinThrottle throttle_;  // locks itself; judging an attempt is what admit is for
};

}  // namespace corvalink
