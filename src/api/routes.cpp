// The routing tables. Paths of families not built yet are absent and answer 404.
#include "api/routes.h"

#include <optional>
#include <string>

#include "api/arrangement.h"
#include "api/automation.h"
#include "api/browser.h"
#include "api/cleanup.h"
#include "api/clip.h"
#include "api/device.h"
#include "api/jam_route.h"
#include "api/journal.h"
#include "api/learn.h"
#include "api/midi.h"
#include "api/number_overflow.h"
#include "api/pair.h"
#include "api/remote.h"
#include "api/state.h"
#include "api/status.h"
#include "api/track.h"
#include "api/transport.h"
#include "api/ws_route.h"

namespace corvalink {

namespace {

// A number too large for a double is refused before the route reads the body at all.
PostHandler refusing_overflow(PostHandler route) {
  return [route = std::move(route)](Request& req) {
    if (std::optional<std::string> refusal = number_overflow_refusal(req.body)) return error_reply(400, *refusal);
    return route(req);
  };
}

}  // namespace

Router make_router(Services& services, const ApiPolicy& policy) {
  Services& s = services;
  Router r;
  r.web_root = s.config.web_root;
  r.policy = &policy;
  r.get = {
      {"/api/health", [&s](const Request& req) { return get_health(s, req); }},
      {"/api/diag", [&s](const Request& req) { return get_diag(s, req); }},
      {"/api/state", [&s](const Request& req) { return get_state(s.snapshot, req); }},
      {"/api/journal", [&s](const Request& req) { return get_journal(s.journal, req); }},
      {"/api/jam", [&s](const Request& req) { return get_jam(s, req); }},
      {"/api/device", [&s](const Request& req) { return get_device(s, req); }},
      {"/api/browser", [&s](const Request& req) { return get_browser(s, req); }},
      {"/api/clip/notes", [&s](const Request& req) { return get_clip_notes(s, req); }},
      {"/api/automation", [&s](const Request& req) { return get_automation(s, req); }},
      {"/api/arrangement/clip", [&s](const Request& req) { return get_arrangement_clip(s, req); }},
      {"/api/arrangement", [&s](const Request& req) { return get_arrangement(s, req); }},
      {"/api/pair", [&s](const Request& req) { return get_pair(s, req); }},
      {"/api/pair/qr.svg", [&s](const Request& req) { return get_pair_qr(s, req); }},
  };
  r.post = {
      {"/api/transport", [&s](Request& req) { return post_transport(s, req); }},
      {"/api/scene", [&s](Request& req) { return post_scene(s, req); }},
      {"/api/track", [&s](Request& req) { return post_track(s, req); }},
      {"/api/device", [&s](Request& req) { return post_device(s, req); }},
      {"/api/param", [&s](Request& req) { return post_param(s, req); }},
      {"/api/drum_pad", [&s](Request& req) { return post_drum_pad(s, req); }},
      {"/api/browser", [&s](Request& req) { return post_browser(s, req); }},
      {"/api/clip", [&s](Request& req) { return post_clip(s, req); }},
      {"/api/automation", [&s](Request& req) { return post_automation(s, req); }},
      {"/api/arrangement", [&s](Request& req) { return post_arrangement(s, req); }},
      {"/api/remote", [&s](Request& req) { return post_remote(s, req); }},
      {"/api/cleanup", [&s](Request& req) { return post_cleanup(s, req); }},
      {"/api/learn", [&s](Request& req) { return post_learn(s, req); }},
      {"/api/midi", [&s](Request& req) { return post_midi(s.midi, req); }},
      {"/api/journal", [&s](Request& req) { return post_journal(s.journal, req); }},
      {"/api/jam", [&s](Request& req) { return post_jam(s, req); }},
  };
  for (Route<PostHandler>& route : r.post) route.handler = refusing_overflow(std::move(route.handler));
  r.upgrade = {
      {"/ws", [&s, &policy](Request& req) { upgrade_ws(s, policy, req); }},
  };
  return r;
}

}  // namespace corvalink
