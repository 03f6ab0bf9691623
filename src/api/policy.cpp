// The request policy, in the order the pipelines apply it.
#include "api/policy.h"

#include <mutex>

#include "api/access.h"
#include "api/routes.h"
#include "api/this_machine.h"
#include "config/config.h"
#include "http/query.h"
#include "jam/jam.h"
#include "jam/jam_gate.h"
#include "jam/jam_secrets.h"

namespace corvalink {

namespace {

// Client id carriers, tried in this order.
constexpr const char* kClientIdHeaders[] = {"x-corvalink-client", "x-tessarune-client"};
constexpr const char* kClientIdQueryParam = "cid";
// Jam secret carriers, tried in this order.
constexpr const char* kSecretHeader = "x-corvalink-secret";
constexpr const char* kSecretQueryParam = "secret";

Reply jam_refusal(const std::string& refusal) {
  Reply r = error_reply(403, refusal);
  r.body["jam_denied"] = true;
  return r;
}

}  // namespace

std::string client_id_of(const HeaderMap& headers, const QueryMap& query) {
  for (const char* name : kClientIdHeaders) {
    auto it = headers.find(name);
    if (it == headers.end()) continue;
    if (!it->second.empty()) return it->second;
    break;
  }
  auto cid = query.find(kClientIdQueryParam);
  return cid == query.end() ? "" : cid->second;
}

std::string secret_of(const HeaderMap& headers, const QueryMap& query) {
  auto it = headers.find(kSecretHeader);
  if (it != headers.end() && !it->second.empty()) return it->second;
  auto secret = query.find(kSecretQueryParam);
  return secret == query.end() ? "" : secret->second;
}

ApiPolicy::ApiPolicy(const Config& config, unsigned http_port, JamState& jam, Activity& activity, SteadyClock clock)
    : config_(config),
      http_port_(http_port),
      jam_(jam),
      activity_(activity),
      clock_(std::move(clock)),
      throttle_(clock_) {}

bool ApiPolicy::origin_allowed(std::string_view origin) const { return is_allowed_origin(origin, is_this_machine); }

bool ApiPolicy::is_this_machines_user(const Request& req) const { return from_this_machines_user(req, http_port_); }

RequestPolicy::Admission ApiPolicy::admit(const Request& req) const {
  auto origin = req.headers.find("origin");
  if (origin != req.headers.end() && !origin_allowed(origin->second)) return Admission::kOriginRefused;
  auto host = req.headers.find("host");
  if (host != req.headers.end() && !is_allowed_host(host->second, is_this_machine)) {
    return Admission::kOriginRefused;
  }
  if (config_.access_token.empty()) return Admission::kAllowed;

  const bool loopback = is_this_machines_user(req);
  if (!config_.token_enforce_local && loopback) return Admission::kAllowed;
  const PresentedToken presented = presented_token(req.headers, req.query_map);
  // No token at all is a client that has not asked its user yet, not a guess.
  if (presented.kind == PresentedToken::Kind::kNone) return Admission::kUnauthorized;
  const bool matches =
      presented.kind == PresentedToken::Kind::kOne && tokens_equal(config_.access_token, presented.value);
  // This machine is never locked out: whoever sits at it can read the token anyway.
  if (loopback) return matches ? Admission::kAllowed : Admission::kUnauthorized;
  // A locked-out attempt gets the wrong token's answer: the client shows its PIN screen again.
  return throttle_.judge(req.peer.address, matches) == PinThrottle::Verdict::kPass ? Admission::kAllowed
                                                                                     : Admission::kUnauthorized;
}

bool ApiPolicy::is_credential_header(std::string_view name) const { return is_token_header(name); }

bool ApiPolicy::is_credential_param(std::string_view name) const { return is_token_param(name); }

void ApiPolicy::identify(Request& req) const {
  req.client_id = client_id_of(req.headers, req.query_map);
  req.loopback = is_this_machines_user(req);
  req.client_id = verified_id(req.client_id, req.loopback, secret_of(req.headers, req.query_map));
}

std::string ApiPolicy::verified_id(const std::string& claimed, bool loopback, const std::string& carried) const {
  if (loopback || claimed.empty()) return claimed;
  return jam_.verified_id(claimed, loopback, carried);
}

void ApiPolicy::stamp_touch() const { activity_.last_touch_ts.store(clock_()); }

std::optional<Reply> ApiPolicy::jam_gate(Request& req) const {
  const JamVerdict verdict = jam_judge(jam_, post_jam_rule(req.path), req.body, req.client_id, req.loopback);
  if (verdict.refusal.empty()) return std::nullopt;
  return jam_refusal(verdict.refusal);
}

std::optional<Reply> ApiPolicy::before_post(Request& req) const {
  if (std::optional<Reply> refusal = jam_gate(req)) return refusal;
  stamp_touch();
  return std::nullopt;
}

}  // namespace corvalink
