// Building one snapshot: the session, then each track with its devices, asking the control
// script one command at a time. No cache here; see snapshot.cpp.
#include "config/version.h"
#include "live/snapshot.h"
#include "platform/lan_ip.h"

#include "live/live_protocol.h"

namespace corvalink {

namespace {

// The devices of one track, in the script's order, with parameters loaded on full builds:
// the first kSnapshotRackLimit that load, plus every marked device.
struct TrackDevices {
  Json devices = Json::array();
  Json racks = Json::array();
  bool smooth_found = false;
};

TrackDevices build_devices(const Json& info, std::int64_t track_index, bool with_parameters,
                           const LiveCommand& cmd) {
  TrackDevices out;
  const Json& listed = info.at("devices");
  if (!listed.is_array()) return out;
  for (const Json& dev : listed.get_array()) {
    // The smooth device is plumbing for fast moves, not something to show on a screen.
    if (is_smooth_device_name(dev.at("name").as_string_or(""))) {
      out.smooth_found = true;
      continue;
    }
    Json device = device_object(dev);
    const bool wanted = device.at("is_vestra").get_bool() || out.racks.size() < kSnapshotRackLimit;
    if (with_parameters && wanted) {
      try {
        Json params = Json::object();
        params[live_key::kTrackIndex] = track_index;
        params[live_key::kDeviceIndex] = device.at("device_index");
        Json result = cmd(live_cmd::kGetDeviceParameters, params);
        if (load_device_parameters(device, std::move(result))) out.racks.push_back(device);
      } catch (const std::exception&) {
        // One unreadable device must not cost the client the whole set: it is listed unloaded.
      }
    }
    out.devices.push_back(std::move(device));
  }
  return out;
}

}  // namespace

Json build_snapshot(bool with_parameters, const LiveCommand& cmd, const BridgeFacts& facts) {
  Json session = cmd(live_cmd::kGetSessionInfo, Json::object());
  const std::int64_t track_count = session.at("track_count").as_int(0);
  bool smooth_found = false;

  Json tracks = Json::array();
  for (std::int64_t i = 0; i < track_count; ++i) {
    Json params = Json::object();
    params[live_key::kTrackIndex] = i;
    Json info = cmd(live_cmd::kGetTrackInfo, params);
    TrackDevices d = build_devices(info, i, with_parameters, cmd);
    smooth_found = smooth_found || d.smooth_found;
    tracks.push_back(track_object(std::move(info), i, std::move(d.devices), std::move(d.racks)));
  }

  Json snap = Json::object();
  snap["session"] = std::move(session);
  snap["tracks"] = std::move(tracks);
  snap["smooth_lom"] = smooth_found;
  snap["lan_ip"] = get_lan_ip();
  snap["port"] = facts.port;
  snap["auth_required"] = facts.auth_required;
  snap["version"] = kBridgeVersion;
  return snap;
}

}  // namespace corvalink
