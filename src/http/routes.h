// Route handlers and the two routing tables (GET and POST, matched in order by exact path).
#pragma once

#include <string_view>
#include <vector>

#include "http/request.h"
#include "json/json.h"

// What a route answers: a status and a JSON body.
struct Reply {
  int status = 200;
  Json body;
};

// {"ok":true,"result":R}: the default answer of a POST route.
Reply ok_result(Json result);
// {"ok":false,"error":message} with the given status.
Reply error_reply(int status, std::string_view message);

using GetHandler = Reply (*)(const Request&);
using PostHandler = Reply (*)(Request&);

template <typename Handler>
struct Route {
  std::string_view path;
  Handler handler;
};

// The tables, in match order; defined with the route families in api/.
const std::vector<Route<GetHandler>>& get_routes();
const std::vector<Route<PostHandler>>& post_routes();

template <typename Handler>
Handler find_route(const std::vector<Route<Handler>>& table, std::string_view path) {
  for (const auto& r : table) {
    if (r.path == path) return r.handler;
  }
  return nullptr;
}
