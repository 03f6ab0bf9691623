// /api/jam. The edit and the snapshot happen under jam_mu; the broadcast and the journal entry
// come after it is released, so no lock of the hub's or a client's nests inside it. The
// WebSocket client count is read before jam_mu is taken, so no lock nests inside it. Secrets
// handed out by an action ("secret" for the requester's own id, "seats" for ids seated for
// others) go into the 200 answer only, never the broadcast or the journal.
#include "api/jam_route.h"

#include <map>
#include <mutex>

#include "api/policy.h"
#include "jam/jam.h"
#include "jam/jam_actions.h"
#include "jam/jam_secrets.h"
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
  const std::string carried = secret_of(req.headers, req.query_map);
  const std::size_t ws_clients = services.hub.count();
  Json snapshot;
  std::string label;
  std::string secret;
  std::map<std::string, std::string> seats;
  {
    std::lock_guard lock(jam.jam_mu);
    JamRequester who;
    who.id = req.client_id;
    who.is_admin = jam_is_admin_locked(jam, req.client_id, req.loopback);
    who.is_loopback = req.loopback;
    who.holds_secret = jam_holds_secret_locked(jam, req.client_id, carried);
    JamActionResult done = jam_apply_action_locked(jam, action, req.body, who);
    if (!done.refusal.empty()) return error_reply(403, done.refusal);  // no broadcast, no journal
    snapshot = jam_snapshot_locked(jam, ws_clients);
    label = journal_label_locked(jam);
    secret = std::move(done.secret);
    seats = std::move(done.seats);
  }

  Json message = Json::object();
  message["t"] = "jam";
  message["cid"] = req.client_id;
  message["jam"] = snapshot;
  services.hub.broadcast(message);
  services.journal.log_journal("jam", label, jam_cut(action, kJamJournalDetailMaxBytes));
  Reply answer = jam_answer(std::move(snapshot));
  if (!secret.empty()) answer.body["secret"] = std::move(secret);
  if (!seats.empty()) {
    Json seat_secrets = Json::object();
    for (auto& [id, seat_secret] : seats) seat_secrets[id] = std::move(seat_secret);
    answer.body["seats"] = std::move(seat_secrets);
  }
  return answer;
}

}  // namespace corvalink
