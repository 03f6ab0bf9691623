// /api/jam. The edit and the snapshot happen under jam_mu; the broadcast and the journal entry
// come after it is released (the hub's writes may block up to kWsWriteWaitMs per client). The
// WebSocket client count is read before jam_mu is taken, so no lock nests inside it.
#include "api/jam_route.h"

#include <mutex>

#include "jam/jam.h"
#include "jam/jam_actions.h"
#include "jam/jam_texts.h"

namespace corvalink {

namespace {

Reply jam_answer(Json snapshot) {
  Json body = Json::object();
  body["ok"] = true;
  body["jam"] = std::move(snapshot);
  return {200, std::move(body)};
}

// Describes the state after the action, not the action itself.
const char* journal_label_locked(const JamState& jam) {
  if (!jam.jam_enabled) return kJamLabelOff;
  return jam.jam_frozen ? kJamLabelFrozen : kJamLabelOn;
}

}  // namespace

Reply get_jam(Services& services, const Request&) {
  const std::size_t ws_clients = services.hub.count();
  std::lock_guard lock(services.jam.jam_mu);
  return jam_answer(jam_snapshot_locked(services.jam, ws_clients));
}

Reply post_jam(Services& services, Request& req) {
  JamState& jam = services.jam;
  const std::string action = req.body.at("action").as_string_or("");
  const std::size_t ws_clients = services.hub.count();
  Json snapshot;
  std::string label;
  {
    std::lock_guard lock(jam.jam_mu);
    const bool admin = jam_is_admin_locked(jam, req.client_id, req.loopback);
    const std::string refusal = jam_apply_action_locked(jam, action, req.body, req.client_id, admin);
    if (!refusal.empty()) return error_reply(403, refusal);  // no broadcast, no journal
    snapshot = jam_snapshot_locked(jam, ws_clients);
    label = journal_label_locked(jam);
  }

  Json message = Json::object();
  message["t"] = "jam";
  message["cid"] = req.client_id;
  message["jam"] = snapshot;
  services.hub.broadcast(message);
  services.journal.log_journal("jam", label, jam_cut(action, kJamJournalDetailMaxBytes));
  return jam_answer(std::move(snapshot));
}

}  // namespace corvalink
