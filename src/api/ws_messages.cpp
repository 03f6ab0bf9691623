// Client messages of the WebSocket session. Moves never wait for Live: they become OSC datagrams
// (smooth device present) or coalesced commands for the worker.
#include "api/ws_messages.h"

#include <exception>
#include <optional>
#include <string>

#include "api/number_overflow.h"
#include "jam/jam_gate.h"
#include "json/lenient.h"
#include "live/live_protocol.h"
#include "live/live_ranges.h"
#include "platform/clock.h"

namespace corvalink {

namespace {

int int_field(const Json& msg, const char* name) { return lenient_int(msg.at(name)); }
double value_field(const Json& msg, const char* name) { return lenient_number(msg.at(name)); }

Json make_params(std::initializer_list<std::pair<const char*, Json>> members) {
  Json p = Json::object();
  for (const auto& [k, v] : members) p[k] = v;
  return p;
}

// What every message handler works with.
struct Session {
  const RealtimeServices& services;
  const ApiPolicy& policy;
  const std::shared_ptr<WsClient>& client;
  const WsSessionInfo& info;
};

void reply_error(const Session& s, const std::string& message, bool forbidden) {
  Json err = Json::object();
  err["t"] = "err";
  err["message"] = message;
  if (forbidden) err["code"] = 403;
  s.services.hub.send_one(s.client, err);
}

void reply_pong(const Session& s, const Json& msg) {
  Json pong = Json::object();
  pong["t"] = "pong";
  pong["id"] = msg.at("id");
  pong["ts"] = wall_seconds();
  s.services.hub.send_one(s.client, pong);
}

std::string key(const char* prefix, std::initializer_list<int> indices) {
  std::string k = prefix;
  bool first = true;
  for (int i : indices) {
    if (!first) k += ':';
    k += std::to_string(i);
    first = false;
  }
  return k;
}

void on_volume(const Session& s, const Json& msg) {
  const int track = int_field(msg, "i");
  const double volume = value_field(msg, "v");
  if (s.services.snapshot.smooth_active()) return s.services.live.send_smooth_udp("vol", {Json(track), Json(volume)});
  s.services.live.enqueue_latest(key("vol:", {track}), live_cmd::kSetTrackVolume,
                         make_params({{live_key::kTrackIndex, track}, {live_key::kVolume, volume}}));
}

void on_pan(const Session& s, const Json& msg) {
  const int track = int_field(msg, "i");
  const double pan = value_field(msg, "v");
  if (s.services.snapshot.smooth_active()) return s.services.live.send_smooth_udp("pan", {Json(track), Json(pan)});
  s.services.live.enqueue_latest(key("pan:", {track}), live_cmd::kSetTrackPan, make_params({{live_key::kTrackIndex, track}, {live_key::kPan, pan}}));
}

void on_send(const Session& s, const Json& msg) {
  const int track = int_field(msg, "i");
  const int send = int_field(msg, "s");
  const double value = value_field(msg, "v");
  if (s.services.snapshot.smooth_active()) return s.services.live.send_smooth_udp("send", {Json(track), Json(send), Json(value)});
  s.services.live.enqueue_latest(key("send:", {track, send}), live_cmd::kSetTrackSend,
                         make_params({{live_key::kTrackIndex, track}, {live_key::kSendIndex, send}, {live_key::kValue, value}}));
}

void on_param(const Session& s, const Json& msg) {
  const int track = int_field(msg, "i");
  const int device = int_field(msg, "d");
  const int param = int_field(msg, "p");
  const double value = value_field(msg, "v");
  s.services.live.enqueue_latest(key("param:", {track, device, param}), live_cmd::kSetDeviceParameter,
                         make_params({{live_key::kTrackIndex, track},
                                      {live_key::kDeviceIndex, device},
                                      {live_key::kParameterIndex, param},
                                      {live_key::kValue, value}}));
}

void on_seek(const Session& s, const Json& msg) {
  const double time = song_position(value_field(msg, "v"));
  s.services.live.enqueue_latest("seek", live_cmd::kSetSongTime, make_params({{live_key::kTime, time}}));
}

void on_midi(const Session& s, const Json& msg) {
  s.services.midi.send_msg(msg.at("k").as_string(), int_field(msg, "ch"), int_field(msg, "d1"), int_field(msg, "d2"));
}

using Handler = void (*)(const Session&, const Json&);

struct Kind {
  std::string_view t;
  JamRule jam;
  Handler handler;
};

// Every member but the admin stops at the ceiling, whatever the smooth device would take.
constexpr JamValueCap kVolumeCap[] = {{"", "v", kMemberVolumeCap}};

// The moves name their track in "i"; the seek and the keys name none.
constexpr Kind kKinds[] = {
    {"vol", {.action_class = JamClass::kMixer, .track_member = "i", .caps = kVolumeCap}, on_volume},
    {live_key::kPan, {.action_class = JamClass::kMixer, .track_member = "i"}, on_pan},
    {"send", {.action_class = JamClass::kFx, .track_member = "i"}, on_send},
    {"param", {.action_class = JamClass::kFx, .track_member = "i"}, on_param},
    {"seek", {.action_class = JamClass::kTransport, .track_member = ""}, on_seek},
    {"midi", {.action_class = JamClass::kKeys, .track_member = ""}, on_midi},
};

// A message kind added without its jam class does not build, as a POST route without one does
// not start.
constexpr bool every_kind_declares_a_class() {
  for (const Kind& kind : kKinds) {
    if (kind.jam.action_class == JamClass::kUndeclared) return false;
  }
  return true;
}
static_assert(every_kind_declares_a_class(), "a WebSocket message kind declares no jam class");

// The gate under the kind's rule; a refusal is answered to the sender alone.
void judge_and_run(const Session& s, const Kind& kind, Json& msg) {
  const std::string id = s.policy.verified_id(s.info.claimed_id, s.info.loopback, s.info.secret);
  const JamVerdict verdict = jam_judge(s.services.jam, kind.jam, msg, id, s.info.loopback);
  if (!verdict.refusal.empty()) return reply_error(s, verdict.refusal, true);
  kind.handler(s, msg);
}

}  // namespace

std::vector<WsMessageRule> ws_message_rules() {
  std::vector<WsMessageRule> rules;
  for (const Kind& kind : kKinds) rules.push_back({kind.t, &kind.jam});
  return rules;
}

void handle_ws_text(const RealtimeServices& services, const ApiPolicy& policy, const std::shared_ptr<WsClient>& client,
                    const WsSessionInfo& info, const std::string& text) {
  const Session s{services, policy, client, info};
  try {
    Json msg = Json::parse(text);
    if (!msg.is_object()) return;
    const std::string& t = msg.at("t").as_string();
    if (t == "ping") return reply_pong(s, msg);
    if (std::optional<std::string> refusal = number_overflow_refusal(msg)) return reply_error(s, *refusal, false);
    policy.stamp_touch();
    for (const Kind& kind : kKinds) {
      if (kind.t == t) return judge_and_run(s, kind, msg);
    }
  } catch (const std::exception& e) {
    reply_error(s, e.what(), false);
  }
}

}  // namespace corvalink
