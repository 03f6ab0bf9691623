// The routing tables: every API path and the route family that answers it, in match order.
// Paths of families not built yet are absent and answer 404.
#include "http/routes.h"

#include "api/journal.h"
#include "api/midi.h"
#include "api/state.h"
#include "api/status.h"
#include "jam/jam_route.h"

const std::vector<Route<GetHandler>>& get_routes() {
  static const std::vector<Route<GetHandler>> table = {
      {"/api/health", get_health},
      {"/api/diag", get_diag},
      {"/api/state", get_state},
      {"/api/journal", get_journal},
      {"/api/jam", get_jam},
  };
  return table;
}

const std::vector<Route<PostHandler>>& post_routes() {
  static const std::vector<Route<PostHandler>> table = {
      {"/api/midi", post_midi},
      {"/api/journal", post_journal},
      {"/api/jam", post_jam},
  };
  return table;
}
