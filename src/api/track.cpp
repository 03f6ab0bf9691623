// Track actions: one Live command each; edits and new tracks are announced with "sync_track" so
// the other clients follow, and structural ones drop the cached set.
#include "api/track.h"

#include <string>
#include <string_view>

#include "api/fields.h"
#include "json/utf8.h"
#include "live/live_protocol.h"

namespace corvalink {

namespace {

constexpr std::string_view kUnknownAction = "Unknown track action";
// Longest track name passed on, in bytes: far more than a track header shows, and a bound on
// what a rename makes the bridge copy to every client.
constexpr std::size_t kTrackNameMaxBytes = 256;

struct CreateAction {
  std::string_view action;
  const char* command;
  bool takes_index;  // where the new track goes (-1: the end)
};

constexpr CreateAction kCreateActions[] = {
    {"create_midi", live_cmd::kCreateMidiTrack, true},
    {"create_audio", live_cmd::kCreateAudioTrack, true},
    {"create_return", live_cmd::kCreateReturnTrack, false},
};

// How an edit action reads its own value from the body into the command's params.
enum class Value { kNone, kNumber, kFlag, kSend, kName, kColor, kFold };

struct EditAction {
  std::string_view action;
  const char* command;
  const char* key;  // the params member the value goes into
  Value value;
  bool structural;  // the cached set no longer holds
};

constexpr EditAction kEditActions[] = {
    {"volume", live_cmd::kSetTrackVolume, live_key::kVolume, Value::kNumber, false},
    {"pan", live_cmd::kSetTrackPan, live_key::kPan, Value::kNumber, false},
    {"mute", live_cmd::kSetTrackMute, live_key::kMute, Value::kFlag, false},
    {"solo", live_cmd::kSetTrackSolo, live_key::kSolo, Value::kFlag, false},
    {"arm", live_cmd::kSetTrackArm, live_key::kArm, Value::kFlag, false},
    {"send", live_cmd::kSetTrackSend, live_key::kValue, Value::kSend, false},
    {"duplicate", live_cmd::kDuplicateTrack, nullptr, Value::kNone, true},
    {"delete", live_cmd::kDeleteTrack, nullptr, Value::kNone, true},
    {"rename", live_cmd::kSetTrackName, live_key::kName, Value::kName, true},
    {"color", live_cmd::kSetTrackColor, live_key::kColorIndex, Value::kColor, true},
    {"fold", live_cmd::kSetTrackFold, live_key::kFold, Value::kFold, true},
};

void add_value(Json& params, const EditAction& a, const Json& body) {
  const Json& value = body.at("value");
  switch (a.value) {
    case Value::kNone:
      return;
    case Value::kNumber:
      params[a.key] = lenient_number(value);
      return;
    case Value::kFlag:
      params[a.key] = value.as_bool(false);
      return;
    case Value::kSend:
      params[live_key::kSendIndex] = lenient_int(body.at("send_index"), 0);
      params[a.key] = lenient_number(value);
      return;
    case Value::kName:
      params[a.key] = std::string(utf8_cut_bytes(text_field(body, "name"), kTrackNameMaxBytes));
      return;
    case Value::kColor:
      params[a.key] = lenient_int(body.at("color_index"), 0);
      return;
    case Value::kFold:
      params[a.key] = (has_member(body, "fold") ? body.at("fold") : value).as_bool(false);
      return;
  }
}

// The other clients learn of the new track from Live's own answer (its index and name), so they
// need not wait for the next snapshot to know that one is there.
Reply create_track(const ControlServices& s, const CreateAction& a, const Request& req) {
  Json params = Json::object();
  if (a.takes_index) params[live_key::kIndex] = lenient_int(req.body.at("index"), -1);
  Json result = s.live.cmd(a.command, params);
  s.snapshot.invalidate_cache();
  broadcast_done(s.hub, "sync_track", req, a.action, params, result);
  return ok_result(std::move(result));
}

Reply edit_track(const ControlServices& s, const EditAction& a, const Request& req) {
  const Json& body = req.body;
  const int track = lenient_int(body.at("track_index"), 0);
  Json params = track_params(track);
  add_value(params, a, body);
  Json result = s.live.cmd(a.command, params);
  if (a.structural) s.snapshot.invalidate_cache();

  // The members the client sent are echoed as Live was sent them (a flag, a number, the name as
  // cut), never as written: whatever a client sends is copied to every other client.
  Json sync = sync_message("sync_track", req);
  sync["action"] = a.action;
  sync["track_index"] = track;
  const bool value_sent = a.value == Value::kNumber || a.value == Value::kFlag || a.value == Value::kSend ||
                          a.value == Value::kFold;
  if (value_sent && has_member(body, "value")) sync["value"] = params.at(a.key);
  for (const char* key : {live_key::kSendIndex, live_key::kName}) {
    if (has_member(body, key) && has_member(params, key)) sync[key] = params.at(key);
  }
  s.hub.broadcast(sync);
  return ok_result(std::move(result));
}

}  // namespace

Reply post_track(const ControlServices& services, Request& req) {
  const std::string action = text_field(req.body, "action");
  for (const CreateAction& a : kCreateActions) {
    if (a.action == action) return create_track(services, a, req);
  }
  for (const EditAction& a : kEditActions) {
    if (a.action == action) return edit_track(services, a, req);
  }
  return error_reply(400, kUnknownAction);
}

}  // namespace corvalink
