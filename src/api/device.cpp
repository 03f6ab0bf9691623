// Device, parameter and drum-pad routes: one Live command each.
#include "api/device.h"

#include <string>
#include <string_view>

#include "api/fields.h"
#include "live/live_protocol.h"

namespace corvalink {

namespace {

constexpr std::string_view kUnknownAction = "Unknown device action";

struct DeviceAction {
  std::string_view action;
  const char* command;
  const char* extra;  // a further integer member of the body, sent under the same name
  bool structural;    // the device chain changes, so the cached set no longer holds
};

constexpr DeviceAction kDeviceActions[] = {
    {"recall_variation", live_cmd::kRecallRackVariation, live_key::kVariationIndex, false},
    {"store_variation", live_cmd::kStoreRackVariation, nullptr, false},
    {"delete", live_cmd::kDeleteDevice, nullptr, true},
    {"move", live_cmd::kMoveDevice, live_key::kTargetIndex, true},
};

// The device a request body addresses.
Json device_of(const Json& body) {
  return device_params(lenient_int(body.at("track_index"), 0), lenient_int(body.at("device_index"), 0));
}

}  // namespace

Reply get_device(const ControlServices& services, const Request& req) {
  const Json result = services.live.cmd(
      live_cmd::kGetDeviceParameters, device_params(query_int(req, "track_index"), query_int(req, "device_index")));
  Json body = Json::object();
  body["ok"] = true;
  body["parameters"] = result.at("parameters");
  return {200, std::move(body)};
}

Reply post_device(const ControlServices& services, Request& req) {
  const Json& b = req.body;
  const std::string action = text_field(b, "action");
  for (const DeviceAction& a : kDeviceActions) {
    if (a.action != action) continue;
    Json params = device_of(b);
    if (a.extra) params[a.extra] = lenient_int(b.at(a.extra), 0);
    Json result = services.live.cmd(a.command, params);
    if (a.structural) services.snapshot.invalidate_cache();
    broadcast_done(services.hub, "sync_device", req, action, device_of(b), result);
    return ok_result(std::move(result));
  }
  return error_reply(400, kUnknownAction);
}

Reply post_param(const ControlServices& services, Request& req) {
  const Json& b = req.body;
  Json params = device_of(b);
  params[live_key::kParameterIndex] = lenient_int(b.at("parameter_index"), 0);
  params[live_key::kValue] = lenient_number(b.at("value"));
  Json result = services.live.cmd(live_cmd::kSetDeviceParameter, params);

  Json sync = sync_message("sync_param", req);
  for (const auto& [key, value] : params.get_object()) sync[key] = value;
  services.hub.broadcast(sync);
  return ok_result(std::move(result));
}

Reply post_drum_pad(const ControlServices& services, Request& req) {
  const Json& b = req.body;
  Json params = Json::object();
  params[live_key::kTrackIndex] = lenient_int(b.at("track_index"), 0);
  params[live_key::kPadNote] = lenient_int(b.at("pad_note"), kDefaultPadNote);
  params[live_key::kName] = text_field(b, "name");
  Json result = services.live.cmd(live_cmd::kRenameDrumPad, params);
  services.snapshot.invalidate_cache();
  return ok_result(std::move(result));
}

}  // namespace corvalink
