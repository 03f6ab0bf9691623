// GET /api/state: serves the snapshot cache; a set that cannot be read answers 503 with the
// control script's message.
#include "api/state.h"

#include <exception>


namespace corvalink {

namespace {

constexpr int kLiveUnavailableStatus = 503;

}  // namespace

Reply get_state(SnapshotCache& snapshot, const Request& req) {
  auto it = req.query_map.find("full");
  const bool full = it != req.query_map.end() && it->second == "1";
  try {
    Json body = Json::object();
    body["ok"] = true;
    body["data"] = snapshot.fetch_full_state(full);
    return {200, std::move(body)};
  } catch (const std::exception& e) {
    return error_reply(kLiveUnavailableStatus, e.what());
  }
}

}  // namespace corvalink
