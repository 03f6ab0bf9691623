// The routing tables. Each POST route names its jam rule beside its path; the request policy
// judges every POST by the rule found here before the route runs.
#include "api/routes.h"

#include <optional>
#include <stdexcept>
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
#include "api/no_answer.h"
#include "api/number_overflow.h"
#include "api/pair.h"
#include "api/policy.h"
#include "api/remote.h"
#include "api/state.h"
#include "api/status.h"
#include "api/track.h"
#include "api/transport.h"
#include "api/ws_messages.h"
#include "api/ws_route.h"
#include "live/live_batch.h"

namespace corvalink {

namespace {

constexpr std::string_view kClipDeletions[] = {"delete", "clear", "delete_clip"};
constexpr std::string_view kDeviceDeletions[] = {"delete", "remove"};
// A musician's fader ends on the same ceiling over HTTP as over the socket.
constexpr JamValueCap kTrackVolumeCap[] = {{"volume", "value", kMemberVolumeCap}};

constexpr JamRule kUngated{.action_class = JamClass::kUngated};
constexpr JamRule kTransport{.action_class = JamClass::kTransport};
constexpr JamRule kAdminOnly{.action_class = JamClass::kAdmin};
constexpr JamRule kClip{.action_class = JamClass::kClip, .destructive_actions = kClipDeletions};

// Match order. The paths without `answer` are judged by the gate, then answered 404.
constexpr PostRoute kPostRoutes[] = {
    {"/api/transport", kTransport, [](Services& s, Request& r) { return post_transport(s.control(), r); }},
    {"/api/scene", kTransport, [](Services& s, Request& r) { return post_scene(s.control(), r); }},
    // Track edits and mute/solo/arm belong with the transport; faders come over the socket.
    {"/api/track", {.action_class = JamClass::kTransport, .caps = kTrackVolumeCap},
     [](Services& s, Request& r) { return post_track(s.control(), r); }},
    {"/api/device", {.action_class = JamClass::kFx, .destructive_actions = kDeviceDeletions},
     [](Services& s, Request& r) { return post_device(s.control(), r); }},
    {"/api/param", kAdminOnly, [](Services& s, Request& r) { return post_param(s.control(), r); }},
    {"/api/drum_pad", kAdminOnly, [](Services& s, Request& r) { return post_drum_pad(s.control(), r); }},
    {"/api/browser", kTransport, [](Services& s, Request& r) { return post_browser(s.control(), r); }},
    {"/api/clip", kClip, [](Services& s, Request& r) { return post_clip(s.control(), r); }},
    {"/api/clip/notes", kClip},
    {"/api/mixer", {.action_class = JamClass::kMixer, .other_action = "send", .other_class = JamClass::kFx}},
    {"/api/automation", kAdminOnly, [](Services& s, Request& r) { return post_automation(s.control(), r); }},
    {"/api/arrangement", kTransport, [](Services& s, Request& r) { return post_arrangement(s.control(), r); }},
    {"/api/remote", kAdminOnly, [](Services& s, Request& r) { return post_remote(s.journal, r); }},
    {"/api/cleanup", kAdminOnly, [](Services& s, Request& r) { return post_cleanup(s.control(), r); }},
    {"/api/learn", kTransport, [](Services& s, Request& r) { return post_learn(s.snapshot, s.learn, r); }},
    {"/api/midi", {.action_class = JamClass::kKeys}, [](Services& s, Request& r) { return post_midi(s.midi, r); }},
    // Jam administration and journal notes are open to every client whatever its role.
    {"/api/journal", kUngated, [](Services& s, Request& r) { return post_journal(s.journal, r); }},
    {"/api/jam", kUngated, [](Services& s, Request& r) { return post_jam(s.jam_family(), r); }},
};

}  // namespace

std::span<const PostRoute> post_routes() { return kPostRoutes; }

const JamRule& post_jam_rule(std::string_view path) {
  for (const PostRoute& route : kPostRoutes) {
    if (route.path == path) return route.jam;
  }
  return kAdminOnly;
}

RouteTable<PostHandler> post_table(Services& services, std::span<const PostRoute> routes) {
  RouteTable<PostHandler> table;
  for (const PostRoute& route : routes) {
    if (route.jam.action_class == JamClass::kUndeclared) {
      throw std::logic_error("POST " + std::string(route.path) + " declares no jam class");
    }
    if (!route.answer) continue;
    table.push_back({route.path, [&services, answer = route.answer](Request& req) {
                       // A number too large for a double is refused before the route reads the body.
                       if (std::optional<std::string> refusal = number_overflow_refusal(req.body)) {
                         return error_reply(400, *refusal);
                       }
                       // Any other failure reaches the HTTP layer, which answers it 500.
                       try {
                         return answer(services, req);
                       } catch (const LiveNoAnswer&) {
                         return live_no_answer_reply();
                       }
                     }});
  }
  return table;
}

Router make_router(Services& services, const ApiPolicy& policy) {
  Services& s = services;
  Router r;
  r.web_root = s.config.web_root;
  r.policy = &policy;
  r.get = {
      {"/api/health", [&s](const Request& req) { return get_health(s.status(), req); }},
      {"/api/diag", [&s](const Request& req) { return get_diag(s.status(), req); }},
      {"/api/state", [&s](const Request& req) { return get_state(s.snapshot, req); }},
      {"/api/journal", [&s](const Request& req) { return get_journal(s.journal, req); }},
      {"/api/jam", [&s](const Request& req) { return get_jam(s.jam_family(), req); }},
      {"/api/device", [&s](const Request& req) { return get_device(s.control(), req); }},
      {"/api/browser", [&s](const Request& req) { return get_browser(s.control(), req); }},
      {"/api/clip/notes", [&s](const Request& req) { return get_clip_notes(s.control(), req); }},
      {"/api/automation", [&s](const Request& req) { return get_automation(s.control(), req); }},
      {"/api/arrangement/clip", [&s](const Request& req) { return get_arrangement_clip(s.control(), req); }},
      {"/api/arrangement", [&s](const Request& req) { return get_arrangement(s.control(), req); }},
      {"/api/pair", [&s](const Request& req) { return get_pair(s.pairing(), req); }},
      {"/api/pair/qr.svg", [&s](const Request& req) { return get_pair_qr(s.pairing(), req); }},
  };
  r.post = post_table(s, kPostRoutes);
  r.upgrade = {
      {"/ws", [&s, &policy](Request& req) { upgrade_ws(s.realtime(), policy, req); }},
  };
  return r;
}

}  // namespace corvalink
