// /api/jam. The edit and the snapshot happen under jam_mu; the broadcast and the journal entry
// come after it is released, so no lock of the hub's or a client's nests inside it. The
// WebSocket client count is read before jam_mu is taken, so no lock nests inside it. Secrets
// handed out by an action ("secret" for the requester's own id, "seats" for ids seated for
// others) go into the 200 answer only, never the broadcast or the journal. Each reader gets the
// state with its own rights ("you"): the requester in its answer, every session in its copy of
// the broadcast.
#include "api/jam_route.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "api/jam_rights.h"
#include "api/policy.h"
#include "jam/jam.h"
#include "jam/jam_actions.h"
#include "jam/jam_secrets.h"
#include "jam/jam_texts.h"

namespace corvalink {

namespace {

// The state is the same for every reader; its rights ("you") go beside it.
Reply jam_answer(Json snapshot, Json rights) {
  Json body = Json::object();
  body["ok"] = true;
  body["jam"] = std::move(snapshot);
  body["you"] = std::move(rights);
  return {200, std::move(body)};
}

// Describes the state after the action, not the action itself.
const char* journal_label_locked(const JamState& jam) {
  if (!jam.jam_enabled) return kJamLabelOff;
  return jam.jam_frozen ? kJamLabelFrozen : kJamLabelOn;
}

// Each session's rights as of the change; the copies of the message are built after jam_mu is
// released, since every fader move waits for it.
struct Reader {
  std::shared_ptr<WsClient> client;
  Json you;
};

std::vector<Reader> readers_locked(const JamState& jam, const std::vector<WsSessions::Entry>& sessions) {
  std::vector<Reader> readers;
  readers.reserve(sessions.size());
  for (const auto& [client, info] : sessions) {
    const std::string id = jam_verified_id_locked(jam, info.claimed_id, info.loopback, info.secret);
    readers.push_back({client, jam_rights_locked(jam, id, info.loopback)});
  }
  return readers;
}

}  // namespace

Reply get_jam(Services& services, const Request& req) {
  const std::size_t ws_clients = services.hub.count();
  std::lock_guard lock(services.jam.jam_mu);
  return jam_answer(jam_snapshot_locked(services.jam, ws_clients),
                    jam_rights_locked(services.jam, req.client_id, req.loopback));
}

Reply post_jam(Services& services, Request& req) {
  JamState& jam = services.jam;
  const std::string action = req.body.at("action").as_string_or("");
  const std::string carried = secret_of(req.headers, req.query_map);
  const std::size_t ws_clients = services.hub.count();
  const std::vector<WsSessions::Entry> sessions = services.sessions.list();
  Json snapshot;
  Json requester_rights;
  std::vector<Reader> readers;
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
    requester_rights = jam_rights_locked(jam, req.client_id, req.loopback);
    readers = readers_locked(jam, sessions);
    label = journal_label_locked(jam);
    secret = std::move(done.secret);
    seats = std::move(done.seats);
  }

  Json message = Json::object();
  message["t"] = "jam";
  message["cid"] = req.client_id;
  message["jam"] = snapshot;
  for (Reader& reader : readers) {
    message["you"] = std::move(reader.you);
    services.hub.send_one(reader.client, message);
  }
  services.journal.log_journal("jam", label, jam_cut(action, kJamJournalDetailMaxBytes));
  Reply answer = jam_answer(std::move(snapshot), std::move(requester_rights));
  if (!secret.empty()) answer.body["secret"] = std::move(secret);
  if (!seats.empty()) {
    Json seat_secrets = Json::object();
    for (auto& [id, seat_secret] : seats) seat_secrets[id] = std::move(seat_secret);
    answer.body["seats"] = std::move(seat_secrets);
  }
  return answer;
}

}  // namespace corvalink
