// The member rules of the snapshot document: how one track's info and one device summary from
// the control script become the objects clients read, whatever types the script sent.
#include <cmath>
#include <string_view>
#include <utility>

#include "live/snapshot.h"
#include "live/volume_curve.h"

namespace corvalink {

namespace {

// A track whose info gives no fader position is read at unity gain.
constexpr double kDefaultVolume = kUnityVolume;

// A track the script gives no name is called this, followed by its position.
constexpr const char* kUnnamedTrackPrefix = "Track ";

bool is_number(const Json& v) { return v.is_int() || v.is_number(); }

// Moves a member out of `info` (null when absent): a set's clip slots are most of its bytes,
// and copying them again per build shows in the build time.
Json take(Json& info, std::string_view key) {
  if (!info.is_object()) return Json();
  auto it = info.get_object().find(key);
  return it == info.get_object().end() ? Json() : std::move(it->second);
}

}  // namespace

bool is_smooth_device_name(const std::string& name) {
  for (const char* marker : kSmoothDeviceNames) {
    if (name.find(marker) != std::string::npos) return true;
  }
  return false;
}

bool is_marked_device_name(const std::string& name) {
  return name.starts_with(kMarkedMixerPrefix) || name.starts_with(kMarkedMasterPrefix) ||
         name.find(kMarkedEqFragment) != std::string::npos;
}

Json device_object(const Json& dev) {
  const std::string name = dev.at("name").as_string_or("");
  Json d = Json::object();
  d["device_index"] = dev.at("index").as_int(0);
  d["name"] = name;
  d["class_name"] = dev.at("class_name").as_string_or("");
  d["is_vestra"] = is_marked_device_name(name);
  d["is_on"] = true;
  d["variation_count"] = dev.at("variation_count").as_int(0);
  d["selected_variation_index"] = dev.at("selected_variation_index").as_int(-1);
  d["parameters"] = Json::array();
  d["loaded"] = false;
  return d;
}

bool load_device_parameters(Json& device, Json result) {
  Json params = take(result, "parameters");
  if (!params.is_array() || params.get_array().empty()) return false;
  if (params.size() > kSnapshotMaxParameters) params.get_array().resize(kSnapshotMaxParameters);
  const Json& first = params.get_array().front();
  const Json& first_name = first.at("name");
  if (first_name.is_string() && first_name.as_string() == kDeviceOnParameter) {
    device["is_on"] = first.at("value").as_number(1.0) > 0.5;
  }
  device["parameters"] = std::move(params);
  device["loaded"] = true;
  return true;
}

double track_volume_db(const Json& info) {
  const Json& given = info.at("volume_db");
  if (is_number(given)) return given.as_number();
  return volume_to_db(info.at("volume").as_number(kDefaultVolume));
}

Json track_object(Json info, std::int64_t index, Json devices, Json racks) {
  Json t = Json::object();
  t["index"] = index;
  const Json& name = info.at("name");
  t["name"] = name.is_string() ? name.as_string() : kUnnamedTrackPrefix + std::to_string(index);
  t["volume"] = info.at("volume").as_number(kDefaultVolume);
  t["volume_db"] = track_volume_db(info);
  t["panning"] = info.at("panning").as_number(0.0);
  t["mute"] = info.at("mute").as_bool(false);
  t["solo"] = info.at("solo").as_bool(false);
  t["arm"] = info.at("arm").as_bool(false);
  const Json& is_group = info.at("is_group");
  t["is_group"] = is_group.is_bool() || is_group.is_int() ? is_group.as_bool(false)
                                                           : info.at("is_group_track").as_bool(false);
  t["fold_state"] = info.at("fold_state").as_bool(false);
  t["is_grouped"] = info.at("is_grouped").as_bool(false);
  // Absent rather than null when the script does not say, so clients can tell "no group".
  if (info.is_object() && info.get_object().count("group_track_index")) {
    t["group_track_index"] = take(info, "group_track_index");
  }
  t["volume_str"] = take(info, "volume_str");
  t["color"] = take(info, "color");
  Json sends = take(info, "sends");
  t["sends"] = sends.is_array() ? std::move(sends) : Json::array();
  t["racks"] = std::move(racks);
  t["devices"] = std::move(devices);
  Json slots = take(info, "clip_slots");
  if (!slots.is_array()) slots = Json::array();
  if (slots.size() > kSnapshotMaxClipSlots) slots.get_array().resize(kSnapshotMaxClipSlots);
  t["clip_slots"] = std::move(slots);
  return t;
}

}  // namespace corvalink
