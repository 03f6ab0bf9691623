// The cleanup scan and the pre-deletion checks. The snapshot may come from any control script,
// so every member is read leniently: a wrong type takes the member's default.
#include "api/cleanup_scan.h"

#include "api/fields.h"
#include "live/snapshot.h"

namespace corvalink {

namespace {

// Defaults for members a snapshot leaves out or gives the wrong type.
constexpr const char* kDefaultTrackName = "Track";
constexpr const char* kDefaultDeviceName = "Device";
constexpr int kNoIndex = -1;

bool is_index(const Json& v) { return v.is_int() || v.is_number() || v.is_bool(); }

// A boolean or an integer (non-zero is on); any other type says nothing, and a device we know
// nothing about counts as on: cleanup only deletes what is known to be off.
bool switch_reads_on(const Json& v) { return v.is_bool() || v.is_int() ? v.as_bool(true) : true; }

bool device_is_on(const Json& dev) {
  if (has_member(dev, "is_on")) return switch_reads_on(dev.at("is_on"));
  return switch_reads_on(dev.at("is_active"));
}

int device_index_of(const Json& dev) {
  const Json& given = dev.at("device_index");
  return lenient_int(is_index(given) ? given : dev.at("index"), kNoIndex);
}

std::string device_name_of(const Json& dev) {
  const Json& name = dev.at("name");
  if (name.is_string()) return name.as_string();
  return dev.at("device_name").as_string_or(kDefaultDeviceName);
}

// "devices", or "racks" when "devices" is not a list; null when neither is.
const Json& device_list(const Json& track) {
  const Json& devices = track.at("devices");
  return devices.is_array() ? devices : track.at("racks");
}

bool has_clip(const Json& track) {
  const Json& slots = track.at("clip_slots");
  if (!slots.is_array()) return false;
  for (const Json& slot : slots.get_array()) {
    if (slot.at("has_clip").as_bool(false)) return true;
  }
  return false;
}

// A group track holds the tracks grouped in it, and deleting it would take them along.
bool holds_nothing(const Json& track) {
  return !track.at("is_group").as_bool(false) && !has_clip(track) && device_list(track).size() == 0;
}

}  // namespace

CleanupFindings scan_for_cleanup(const Json& snapshot) {
  CleanupFindings found;
  const Json& tracks = snapshot.at("tracks");
  if (!tracks.is_array()) return found;
  const bool several_tracks = tracks.size() > 1;  // a set always keeps one track
  for (const Json& track : tracks.get_array()) {
    const int index = lenient_int(track.at("index"), kNoIndex);
    if (index < 0) continue;
    const std::string name = track.at("name").as_string_or(kDefaultTrackName);
    const Json& devices = device_list(track);
    if (devices.is_array()) {
      for (const Json& dev : devices.get_array()) {
        const int device_index = device_index_of(dev);
        if (device_index < 0 || device_is_on(dev)) continue;
        found.bypassed_devices.push_back({index, name, device_index, device_name_of(dev)});
      }
    }
    if (several_tracks && holds_nothing(track)) found.empty_tracks.push_back({index, name});
  }
  return found;
}

Json findings_json(const CleanupFindings& findings) {
  Json tracks = Json::array();
  for (const EmptyTrack& t : findings.empty_tracks) {
    Json entry = Json::object();
    entry["index"] = t.index;
    entry["name"] = t.name;
    tracks.push_back(std::move(entry));
  }
  Json devices = Json::array();
  for (const BypassedDevice& d : findings.bypassed_devices) {
    Json entry = Json::object();
    entry["track_index"] = d.track_index;
    entry["track_name"] = d.track_name;
    entry["device_index"] = d.device_index;
    entry["name"] = d.name;
    devices.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["empty_tracks"] = std::move(tracks);
  out["bypassed_devices"] = std::move(devices);
  return out;
}

bool still_empty(const Json& track_info, const EmptyTrack& found) {
  // Named and typed as a snapshot would have it, but with every device the script lists and
  // every clip slot, not just the first ones a snapshot keeps.
  Json fresh = track_object(track_info, found.index, track_info.at("devices"), Json::array());
  fresh["clip_slots"] = track_info.at("clip_slots");
  return fresh.at("name").as_string_or("") == found.name && holds_nothing(fresh);
}

bool still_bypassed(const Json& device_parameters, const BypassedDevice& found) {
  // The same "Device On" reading that made the snapshot call it off.
  Json state = Json::object();
  state["is_on"] = true;
  if (!load_device_parameters(state, device_parameters)) return false;
  if (state.at("is_on").as_bool(true)) return false;
  if (device_name_of(device_parameters) != found.name) return false;
  const Json& track_name = device_parameters.at("track_name");
  return !track_name.is_string() || track_name.as_string() == found.track_name;
}

}  // namespace corvalink
