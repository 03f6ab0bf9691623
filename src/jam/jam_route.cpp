// /api/jam. The edit and the snapshot happen under g_jam_mu; the broadcast and the journal entry
// come after it is released (the hub's writes may block up to kWsWriteWaitMs per client).
#include "jam/jam_route.h"

#include <mutex>

#include "api/journal.h"
#include "jam/jam.h"
#include "jam/jam_actions.h"
#include "jam/jam_state.h"
#include "jam/jam_texts.h"
#include "ws/hub.h"

namespace {

Reply jam_answer(Json snapshot) {
  Json body = Json::object();
  body["ok"] = true;
  body["jam"] = std::move(snapshot);
  return {200, std::move(body)};
}

// Describes the state after the action, not the action itself.
const char* journal_label_locked() {
  if (!g_jam_enabled) return kJamLabelOff;
  return g_jam_frozen ? kJamLabelFrozen : kJamLabelOn;
}

}  // namespace

Reply get_jam(const Request&) {
  std::lock_guard lock(g_jam_mu);
  return jam_answer(jam_snapshot_locked());
}

Reply post_jam(Request& req) {
  const std::string action = req.body.at("action").as_string_or("");
  Json snapshot;
  std::string label;
  {
    std::lock_guard lock(g_jam_mu);
    const bool admin = jam_is_admin_locked(req.client_id, req.loopback);
    const std::string refusal = jam_apply_action_locked(action, req.body, req.client_id, admin);
    if (!refusal.empty()) return error_reply(403, refusal);  // no broadcast, no journal
    snapshot = jam_snapshot_locked();
    label = journal_label_locked();
  }

  Json message = Json::object();
  message["t"] = "jam";
  message["cid"] = req.client_id;
  message["jam"] = snapshot;
  g_ws.broadcast(message);
  log_journal("jam", label, jam_cut(action, kJamJournalDetailMaxBytes));
  return jam_answer(std::move(snapshot));
}
