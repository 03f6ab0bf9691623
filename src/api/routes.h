// The bridge's routing tables: every API path, the WebSocket upgrade, and the route family that
// answers each, in match order. Each POST route declares here what the jam gate must know of it.
#pragma once

#include <span>
#include <string_view>

#include "api/services.h"
#include "http/routes.h"
#include "jam/jam_rule.h"

namespace corvalink {

class ApiPolicy;

// A POST route: its path, its jam rule and the family function that answers it. A path the jam
// gate judges without a route to answer it has no `answer`: once allowed it gets the 404.
struct PostRoute {
  std::string_view path;
  JamRule jam;
  Reply (*answer)(Services&, Request&) = nullptr;
};

// The bridge's POST routes, in match order.
std::span<const PostRoute> post_routes();

// The jam rule of a POST to `path`: its route's, else the admin class that every path outside
// the table gets.
const JamRule& post_jam_rule(std::string_view path);

// The handlers for `routes`, each refusing a number too large for a double before it runs.
// Throws std::logic_error when a route declares no jam class.
RouteTable<PostHandler> post_table(Services& services, std::span<const PostRoute> routes);

// The router the front end serves; it refers to `services` and `policy`, which must outlive it.
Router make_router(Services& services, const ApiPolicy& policy);

}  // namespace corvalink
