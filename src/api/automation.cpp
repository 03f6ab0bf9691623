// Envelope reads and writes, and the automation transport actions; nothing here changes what
// the cached set shows, and nothing is broadcast.
#include "api/automation.h"

#include <string>
#include <string_view>

#include "api/fields.h"
#include "live/live_protocol.h"

namespace corvalink {

namespace {

constexpr const char* kDefaultTarget = "volume";
constexpr int kDefaultSteps = 64;

constexpr std::string_view kTransportActions[] = {"arm_toggle", "arm_on", "arm_off", "re_enable", "status"};

bool is_transport_action(std::string_view action) {
  for (std::string_view a : kTransportActions) {
    if (a == action) return true;
  }
  return false;
}

}  // namespace

Reply get_automation(const ControlServices& services, const Request& req) {
  const int steps = query_int(req, "steps", kDefaultSteps);
  if (steps > kMaxEnvelopeSteps) {
    return error_reply(400, "Too many envelope steps: at most " + std::to_string(kMaxEnvelopeSteps));
  }
  Json params = Json::object();
  params[live_key::kTrackIndex] = query_int(req, "track_index");
  params[live_key::kClipIndex] = query_int(req, "clip_index");
  params[live_key::kTarget] = query_text(req, "target", kDefaultTarget);
  params[live_key::kDeviceIndex] = query_int(req, "device_index");
  params[live_key::kParameterIndex] = query_int(req, "parameter_index");
  params[live_key::kSteps] = steps;
  return ok_result(services.live.cmd(live_cmd::kGetClipEnvelope, params));
}

Reply post_automation(const ControlServices& services, Request& req) {
  const Json& b = req.body;
  const std::string action = text_field(b, "action");
  Json params = Json::object();
  if (is_transport_action(action)) {
    params[live_key::kAction] = action;
    return ok_result(services.live.cmd(live_cmd::kAutomationTransport, params));
  }
  const Json& values = b.at("values");
  if (values.is_array() && values.size() > kMaxEnvelopePoints) {
    return error_reply(400, "Too many envelope points: at most " + std::to_string(kMaxEnvelopePoints));
  }
  params[live_key::kTrackIndex] = lenient_int(b.at("track_index"), 0);
  params[live_key::kClipIndex] = lenient_int(b.at("clip_index"), 0);
  params[live_key::kTarget] = text_field(b, "target", kDefaultTarget);
  params[live_key::kDeviceIndex] = lenient_int(b.at("device_index"), 0);
  params[live_key::kParameterIndex] = lenient_int(b.at("parameter_index"), 0);
  params[live_key::kClear] = b.at("clear").as_bool(false);
  if (has_member(b, "values")) params[live_key::kValues] = values;
  return ok_result(services.live.cmd(live_cmd::kSetClipEnvelope, params));
}

}  // namespace corvalink
