// Walking a snapshot's loaded parameters the one way both "arm" and "poll" read them.
#include "api/learn_walk.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "json/lenient.h"

namespace corvalink {

namespace {

// Defaults for members a snapshot leaves out or gives the wrong type.
constexpr const char* kDefaultTrackName = "Track";
constexpr const char* kDefaultDeviceName = "Device";
constexpr double kDefaultMax = 1.0;

std::string device_name_of(const Json& dev) {
  const Json& given = dev.at("device_name");
  if (given.is_string()) return given.as_string();
  return dev.at("name").as_string_or(kDefaultDeviceName);
}

// Calls visit(parameter as read now) for every parameter in snapshot order until it returns
// true.
template <typename Visit>
void walk_parameters(const Json& snapshot, Visit&& visit) {
  const Json& tracks = snapshot.at("tracks");
  if (!tracks.is_array()) return;
  for (const Json& track : tracks.get_array()) {
    const Json& racks = track.at("racks");
    if (!racks.is_array()) continue;
    LearnSnap p;
    p.track_index = lenient_int(track.at("index"), 0);
    p.track_name = track.at("name").as_string_or(kDefaultTrackName);
    for (const Json& dev : racks.get_array()) {
      const Json& params = dev.at("parameters");
      if (!params.is_array()) continue;
      p.device_index = lenient_int(dev.at("device_index"), 0);
      p.device_name = device_name_of(dev);
      for (const Json& param : params.get_array()) {
        p.param_index = lenient_int(param.at("index"), 0);
        p.value = lenient_number(param.at("value"), 0.0);
        p.min = lenient_number(param.at("min"), 0.0);
        p.max = lenient_number(param.at("max"), kDefaultMax);
        p.name = param.at("name").as_string_or("");
        if (visit(p)) return;
      }
    }
  }
}

Json found_param(const LearnSnap& recorded, double value) {
  Json p = Json::object();
  p["track_index"] = recorded.track_index;
  p["device_index"] = recorded.device_index;
  p["parameter_index"] = recorded.param_index;
  p["param_index"] = recorded.param_index;
  p["name"] = recorded.name;
  p["param_name"] = recorded.name;
  p["device_name"] = recorded.device_name;
  p["track_name"] = recorded.track_name;
  p["min"] = recorded.min;
  p["max"] = recorded.max;
  p["value"] = value;
  return p;
}

}  // namespace

std::vector<LearnSnap> record_parameters(const Json& snapshot) {
  std::vector<LearnSnap> recorded;
  walk_parameters(snapshot, [&](const LearnSnap& p) {
    recorded.push_back(p);
    return false;
  });
  return recorded;
}

std::optional<Json> first_moved(const Json& snapshot, const std::vector<LearnSnap>& recording) {
  // The recorded entries by indices, each list in recording order, so that a poll costs one
  // lookup per parameter rather than a pass over the whole recording.
  using Key = std::tuple<int, int, int>;
  std::map<Key, std::vector<const LearnSnap*>> by_indices;
  for (const LearnSnap& r : recording) by_indices[{r.track_index, r.device_index, r.param_index}].push_back(&r);

  std::optional<Json> found;
  walk_parameters(snapshot, [&](const LearnSnap& now) {
    auto it = by_indices.find({now.track_index, now.device_index, now.param_index});
    if (it == by_indices.end()) return false;
    for (const LearnSnap* r : it->second) {
      if (std::fabs(now.value - r->value) > kLearnMoveThreshold) {
        found = found_param(*r, now.value);
        return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace corvalink
