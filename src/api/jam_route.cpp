// /api/jam. The edit and the snapshot happen in one turn of the jam lock; the broadcast and the
// journal entry come after it is released, so no lock of the hub's or a client's nests inside it.
// The WebSocket client count and the session list are read before it is taken, for the same reason. Secrets
// handed out by an action ("secret" for the requester's own id, "seats" for ids seated for
// others) go into the 200 answer only, never the broadcast or the journal. Each reader gets the
// state with its own rights ("you"): the requester in its answer, every session in its copy of
// the broadcast.
#include "api/jam_route.h"

#include <map>
#include <memory>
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
const char* journal_label(const JamTable& jam) {
  if (!jam.jam_enabled) return kJamLabelOff;
  return jam.jam_frozen ? kJamLabelFrozen : kJamLabelOn;
}

// Each session's rights as of the change; the copies of the message are built after the jam lock
// is released, since every fader move waits for it.
struct Reader {
  std::shared_ptr<WsClient> client;
  Json you;
};

std::vector<Reader> readers_of(const JamTable& jam, const std::vector<WsSessions::Entry>& sessions) {
  std::vector<Reader> readers;
  readers.reserve(sessions.size());
  for (const auto& [client, info] : sessions) {
    const std::string id = jam_verified_id(jam, info.claimed_id, info.loopback, info.secret);
    readers.push_back({client, jam_rights(jam, id, info.loopback)});
  }
  return readers;
}

// What one action leaves behind, taken under the lock.
struct Outcome {
  JamActionResult done;
  Json snapshot;
  Json requester_rights;
  std::vector<Reader> readers;
  std::string label;
};

}  // namespace

Reply get_jam(const JamServices& services, const Request& req) {
  const std::size_t ws_clients = services.hub.count();
  return services.jam.read([&](const JamTable& jam) {
    return jam_answer(jam_snapshot(jam, ws_clients), jam_rights(jam, req.client_id, req.loopback));
  });
}

Reply post_jam(const JamServices& services, Request& req) {
  const std::string action = req.body.at("action").as_string_or("");
  const std::string carried = secret_of(req.headers, req.query_map);
  const std::size_t ws_clients = services.hub.count();
  const std::vector<WsSessions::Entry> sessions = services.sessions.list();
  Outcome out = services.jam.edit([&](JamTable& jam) {
    Outcome o;
    JamRequester who;
    who.id = req.client_id;
    who.is_admin = jam_is_admin(jam, req.client_id, req.loopback);
    who.is_loopback = req.loopback;
    who.address = req.peer.address;
    who.holds_secret = jam_holds_secret(jam, req.client_id, carried);
    o.done = jam_apply_action(jam, action, req.body, who);
    if (!o.done.refusal.empty()) return o;
    o.snapshot = jam_snapshot(jam, ws_clients);
    o.requester_rights = jam_rights(jam, req.client_id, req.loopback);
    o.readers = readers_of(jam, sessions);
    o.label = journal_label(jam);
    return o;
  });
  if (!out.done.refusal.empty()) return error_reply(403, out.done.refusal);  // no broadcast, no journal

  Json message = Json::object();
  message["t"] = "jam";
  message["cid"] = req.client_id;
  message["jam"] = out.snapshot;
  for (Reader& reader : out.readers) {
    message["you"] = std::move(reader.you);
    services.hub.send_one(reader.client, message);
  }
  services.journal.log_journal("jam", out.label, jam_cut(action, kJamJournalDetailMaxBytes));
  Reply answer = jam_answer(std::move(out.snapshot), std::move(out.requester_rights));
  if (!out.done.secret.empty()) answer.body["secret"] = std::move(out.done.secret);
  if (!out.done.seats.empty()) {
    Json seat_secrets = Json::object();
    for (auto& [id, seat_secret] : out.done.seats) seat_secrets[id] = std::move(seat_secret);
    answer.body["seats"] = std::move(seat_secrets);
  }
  return answer;
}

}  // namespace corvalink
