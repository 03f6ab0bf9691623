// The routing tables: every API path and the route family that answers it, in match order.
// Paths of families not built yet are absent and answer 404.
#include "http/routes.h"

#include "api/journal.h"

const std::vector<Route<GetHandler>>& get_routes() {
  static const std::vector<Route<GetHandler>> table = {
      {"/api/journal", get_journal},
  };
  return table;
}

const std::vector<Route<PostHandler>>& post_routes() {
  static const std::vector<Route<PostHandler>> table = {
      {"/api/journal", post_journal},
  };
  return table;
}
