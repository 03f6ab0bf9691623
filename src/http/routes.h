// What the HTTP layer dispatches to: the reply shape, the three routing tables (GET, POST and
// connection upgrades, matched in order by exact path) and the pre-routing step. The tables and
// the step are built above this layer and handed in; nothing here knows what a route means.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"
#include "json/json.h"

namespace corvalink {

// What a route answers: a status and a JSON body.
struct Reply {
  int status = 200;
  Json body;
  // A route whose answer is not JSON (an image) sets both; the body above is then unused.
  std::string content_type{};
  std::string raw_body{};
};

// {"ok":true,"result":R}: the default answer of a POST route.
Reply ok_result(Json result);
// {"ok":false,"error":message} with the given status.
Reply error_reply(int status, std::string_view message);

using GetHandler = std::function<Reply(const Request&)>;
using PostHandler = std::function<Reply(Request&)>;
// Takes the connection over (a WebSocket session): answers and runs on the connection's thread
// until done; the caller closes the socket afterwards.
using UpgradeHandler = std::function<void(Request&)>;

template <typename Handler>
struct Route {
  std::string_view path;
  Handler handler;
};

template <typename Handler>
using RouteTable = std::vector<Route<Handler>>;

template <typename Handler>
const Handler* find_route(const RouteTable<Handler>& table, std::string_view path) {
  for (const auto& r : table) {
    if (r.path == path) return &r.handler;
  }
  return nullptr;
}

// The application's rules, asked before any /api/ route runs.
class RequestPolicy {
 public:
  enum class Admission { kAllowed, kOriginRefused, kUnauthorized };

  virtual ~RequestPolicy() = default;
  // Whether pages from `origin` may call the bridge (CORS answers and preflights).
  virtual bool origin_allowed(std::string_view origin) const = 0;
  // Origin and token: every /api/ request. Upgrades ask the policy themselves.
  virtual Admission admit(const Request& req) const = 0;
  // Once admitted: fills the request's client id and loopback flag, for every method.
  virtual void identify(Request& req) const = 0;
  // Once a POST body is parsed: the application's gate for its path and body. nullopt to go on
  // to the route (or the 404 of a path without one), else the refusal to answer.
  virtual std::optional<Reply> before_post(Request& req) const = 0;
  // The header names (lower-cased) and query parameters that carry a credential. A request
  // that gives one twice is refused before anything reads it, so that no copy can stand in for
  // another.
  virtual bool is_credential_header(std::string_view name) const = 0;
  virtual bool is_credential_param(std::string_view name) const = 0;
};

// Everything the front end serves.
struct Router {
  std::filesystem::path web_root;  // the web app's files, served outside /api/
  RouteTable<GetHandler> get;
  RouteTable<PostHandler> post;
  RouteTable<UpgradeHandler> upgrade;
  const RequestPolicy* policy = nullptr;  // required
};

}  // namespace corvalink
