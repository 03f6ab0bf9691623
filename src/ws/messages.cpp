// Client messages of the WebSocket session. Moves never wait for Live: they become OSC datagrams
// (smooth device present) or coalesced commands for the worker.
#include "ws/messages.h"

#include <cmath>
#include <cstdint>
#include <exception>

#include "core/config.h"
#include "jam/jam.h"
#include "live/live_client.h"
#include "live/smooth_state.h"
#include "platform/midi_out.h"

namespace {

// Lenient integer: integer as is (as 32-bit), fraction truncated, bool 0/1, else 0.
int int_field(const Json& msg, const char* name) {
  const Json& v = msg.at(name);
  // An integer too wide for 32 bits wraps here, whereas the number branch below turns an
  // out-of-range value into 0.
  if (v.is_int()) return static_cast<int>(static_cast<std::int32_t>(v.get_int()));
  if (v.is_bool()) return v.get_bool() ? 1 : 0;
  if (v.is_number()) {
    double d = v.get_number();
    // Converting a double that does not fit an int is undefined, hence the bounds. The cast
    // truncates toward zero, so -2147483648.5 still fits and passes, while 2147483648.0 does not.
    if (!std::isfinite(d) || d >= 2147483648.0 || d <= -2147483649.0) return 0;
    return static_cast<int>(d);
  }
  return 0;
}

// Lenient value: integer or number as a double, non-finite as 0; anything else 0.
double value_field(const Json& msg, const char* name) {
  double v = msg.at(name).as_number(0.0);
  return std::isfinite(v) ? v : 0.0;
}

Json make_params(std::initializer_list<std::pair<const char*, Json>> members) {
  Json p = Json::object();
  for (const auto& [k, v] : members) p[k] = v;
  return p;
}

// Code 403 marks a refused permission; an error caught while handling a message goes out without a
// code.
void reply_error(const std::shared_ptr<WsClient>& client, const std::string& message, bool forbidden) {
  Json err = Json::object();
  err["t"] = "err";
  err["message"] = message;
  if (forbidden) err["code"] = 403;
  g_ws.send_one(client, err);
}

// Echoing id lets the client pair the answer with its ping; ts is wall-clock time, unlike the
// steady clock used for the touch time.
void reply_pong(const std::shared_ptr<WsClient>& client, const Json& msg) {
  Json pong = Json::object();
  pong["t"] = "pong";
  pong["id"] = msg.at("id");
  pong["ts"] = wall_seconds();
  g_ws.send_one(client, pong);
}

// is_admin is filled in for a refusal too, but only on_volume uses it, after allowed has been
// tested.
struct Gate {
  bool allowed;
  bool is_admin;
};

// An empty string from jam_check_action means allowed. Otherwise the refusal has already been sent
// to the client here, so a handler just returns. Actions not tied to a track pass -1.
Gate check(const std::shared_ptr<WsClient>& client, const WsSessionInfo& info, const char* action_class, int track) {
  bool is_admin = false;
  std::string refusal = jam_check_action(info.client_id, info.loopback, action_class, track, false, &is_admin);
  if (refusal.empty()) return {true, is_admin};
  reply_error(client, refusal, true);
  return {false, is_admin};
}

// Builds the name under which queued commands are coalesced: "send:" with {2, 0} gives "send:2:0".
// The colon keeps {1, 23} and {12, 3} apart. No client is part of it, so two clients moving one
// fader share an entry.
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

void on_volume(const std::shared_ptr<WsClient>& client, const WsSessionInfo& info, const Json& msg) {
  const int track = int_field(msg, "i");
  double volume = value_field(msg, "v");
  Gate gate = check(client, info, "mixer", track);
  if (!gate.allowed) return;
  // The cap depends on is_admin, so it comes after the check, and before the branch so that both
  // routes to Live carry the capped value.
  if (!gate.is_admin && volume > kMemberVolumeCap) volume = kMemberVolumeCap;
  if (g_smooth_active) return g_live->send_smooth_udp("vol", {Json(track), Json(volume)});
  g_live->enqueue_latest(key("vol:", {track}), "set_track_volume",
                         make_params({{"track_index", track}, {"volume", volume}}));
}

void on_pan(const std::shared_ptr<WsClient>& client, const WsSessionInfo& info, const Json& msg) {
  const int track = int_field(msg, "i");
  const double pan = value_field(msg, "v");
  if (!check(client, info, "mixer", track).allowed) return;
  if (g_smooth_active) return g_live->send_smooth_udp("pan", {Json(track), Json(pan)});
  g_live->enqueue_latest(key("pan:", {track}), "set_track_pan", make_params({{"track_index", track}, {"pan", pan}}));
}

// Judged as "fx", unlike volume and pan, which are "mixer". The send index belongs in the key, or
// moves of two sends on one track would replace each other.
void on_send(const std::shared_ptr<WsClient>& client, const WsSessionInfo& info, const Json& msg) {
  const int track = int_field(msg, "i");
  const int send = int_field(msg, "s");
  const double value = value_field(msg, "v");
  if (!check(client, info, "fx", track).allowed) return;
  if (g_smooth_active) return g_live->send_smooth_udp("send", {Json(track), Json(send), Json(value)});
  g_live->enqueue_latest(key("send:", {track, send}), "set_track_send",
                         make_params({{"track_index", track}, {"send_index", send}, {"value", value}}));
}

// Device parameters have no smooth route: they go through the queue even while g_smooth_active is
// set.
void on_param(const std::shared_ptr<WsClient>& client, const WsSessionInfo& info, const Json& msg) {
  const int track = int_field(msg, "i");
  const int device = int_field(msg, "d");
  const int param = int_field(msg, "p");
  const double value = value_field(msg, "v");
  if (!check(client, info, "fx", track).allowed) return;
  g_live->enqueue_latest(key("param:", {track, device, param}), "set_device_parameter",
                         make_params({{"track_index", track},
                                      {"device_index", device},
                                      {"parameter_index", param},
                                      {"value", value}}));
}

// One fixed key for the whole song, so a newer seek takes the place of one still waiting.
void on_seek(const std::shared_ptr<WsClient>& client, const WsSessionInfo& info, const Json& msg) {
  const double time = value_field(msg, "v");
  if (!check(client, info, "transport", -1).allowed) return;
  g_live->enqueue_latest("seek", "set_song_time", make_params({{"time", time}}));
}

void on_midi(const std::shared_ptr<WsClient>& client, const WsSessionInfo& info, const Json& msg) {
  // Permission comes before the output test, so a refused client gets its 403 even without a MIDI
  // output; an allowed one is then ignored silently.
  if (!check(client, info, "keys", -1).allowed) return;
  if (!g_midi) return;
  g_midi->send_msg(msg.at("k").as_string(), int_field(msg, "ch"), int_field(msg, "d1"), int_field(msg, "d2"));
}

using Handler = void (*)(const std::shared_ptr<WsClient>&, const WsSessionInfo&, const Json&);

struct Kind {
  std::string_view t;
  Handler handler;
};

// Adding a message type takes a handler and a row here. "ping" has no row because handle_ws_text
// answers it before the lookup.
constexpr Kind kKinds[] = {
    {"vol", on_volume}, {"pan", on_pan}, {"send", on_send}, {"param", on_param}, {"seek", on_seek}, {"midi", on_midi},
};

}  // namespace

// Whatever is thrown as a std::exception by the parser or a handler ends as an error reply, so one
// bad message does not end the session. Text that parses to something other than an object is
// dropped without an answer.
void handle_ws_text(const std::shared_ptr<WsClient>& client, const WsSessionInfo& info, const std::string& text) {
  try {
    Json msg = Json::parse(text);
    if (!msg.is_object()) return;
    const std::string& t = msg.at("t").as_string();
    if (t == "ping") return reply_pong(client, msg);
    // Stored after the ping test, so pings do not count as a touch, but before the lookup and the
    // permission check, so unknown types and refused moves do.
    g_last_touch_ts.store(steady_seconds());
    for (const Kind& kind : kKinds) {
      if (kind.t == t) return kind.handler(client, info, msg);
    }
  } catch (const std::exception& e) {
    reply_error(client, e.what(), false);
  }
}
