// Client messages of the WebSocket session. Moves never wait for Live: they become OSC datagrams
// (smooth device present) or coalesced commands for the worker.
#include "api/ws_messages.h"

#include <exception>
#include <optional>
#include <string>

#include "api/number_overflow.h"
#include "jam/jam.h"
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
  Services& services;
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

struct Gate {
  bool allowed;
  bool is_admin;
};

Gate check(const Session& s, const char* action_class, int track) {
  bool is_admin = false;
  const std::string id = s.policy.verified_id(s.info.claimed_id, s.info.loopback, s.info.secret);
  std::string refusal = jam_check_action(s.services.jam, id, s.info.loopback, action_class, track, false, &is_admin);
  if (refusal.empty()) return {true, is_admin};
  reply_error(s, refusal, true);
  return {false, is_admin};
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
  double volume = value_field(msg, "v");
  Gate gate = check(s, "mixer", track);
  if (!gate.allowed) return;
  if (!gate.is_admin && volume > kMemberVolumeCap) volume = kMemberVolumeCap;
  if (s.services.snapshot.smooth_active()) return s.services.live.send_smooth_udp("vol", {Json(track), Json(volume)});
  s.services.live.enqueue_latest(key("vol:", {track}), live_cmd::kSetTrackVolume,
                         make_params({{live_key::kTrackIndex, track}, {live_key::kVolume, volume}}));
}

void on_pan(const Session& s, const Json& msg) {
  const int track = int_field(msg, "i");
  const double pan = value_field(msg, "v");
  if (!check(s, "mixer", track).allowed) return;
  if (s.services.snapshot.smooth_active()) return s.services.live.send_smooth_udp("pan", {Json(track), Json(pan)});
  s.services.live.enqueue_latest(key("pan:", {track}), live_cmd::kSetTrackPan, make_params({{live_key::kTrackIndex, track}, {live_key::kPan, pan}}));
}

void on_send(const Session& s, const Json& msg) {
  const int track = int_field(msg, "i");
  const int send = int_field(msg, "s");
  const double value = value_field(msg, "v");
  if (!check(s, "fx", track).allowed) return;
  if (s.services.snapshot.smooth_active()) return s.services.live.send_smooth_udp("send", {Json(track), Json(send), Json(value)});
  s.services.live.enqueue_latest(key("send:", {track, send}), live_cmd::kSetTrackSend,
                         make_params({{live_key::kTrackIndex, track}, {live_key::kSendIndex, send}, {live_key::kValue, value}}));
}

void on_param(const Session& s, const Json& msg) {
  const int track = int_field(msg, "i");
  const int device = int_field(msg, "d");
  const int param = int_field(msg, "p");
  const double value = value_field(msg, "v");
  if (!check(s, "fx", track).allowed) return;
  s.services.live.enqueue_latest(key("param:", {track, device, param}), live_cmd::kSetDeviceParameter,
                         make_params({{live_key::kTrackIndex, track},
                                      {live_key::kDeviceIndex, device},
                                      {live_key::kParameterIndex, param},
                                      {live_key::kValue, value}}));
}

void on_seek(const Session& s, const Json& msg) {
  const double time = song_position(value_field(msg, "v"));
  if (!check(s, "transport", -1).allowed) return;
  s.services.live.enqueue_latest("seek", live_cmd::kSetSongTime, make_params({{live_key::kTime, time}}));
}

void on_midi(const Session& s, const Json& msg) {
  if (!check(s, "keys", -1).allowed) return;
  s.services.midi.send_msg(msg.at("k").as_string(), int_field(msg, "ch"), int_field(msg, "d1"), int_field(msg, "d2"));
}

using Handler = void (*)(const Session&, const Json&);

struct Kind {
  std::string_view t;
  Handler handler;
};

constexpr Kind kKinds[] = {
    {"vol", on_volume}, {live_key::kPan, on_pan}, {"send", on_send}, {"param", on_param}, {"seek", on_seek}, {"midi", on_midi},
};

}  // namespace

void handle_ws_text(Services& services, const ApiPolicy& policy, const std::shared_ptr<WsClient>& client,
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
      if (kind.t == t) return kind.handler(s, msg);
    }
  } catch (const std::exception& e) {
    reply_error(s, e.what(), false);
  }
}

}  // namespace corvalink
