// Building one snapshot level by level: the session (with the tracks the last snapshot had), then
// every other track at once, then the device parameters of a full build in as few batches as the
// loading rule allows. Live answers a batch in one tick, so a snapshot costs a few ticks whatever
// the set's size. No cache here; see snapshot.cpp.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "config/version.h"
#include "live/live_protocol.h"
#include "live/snapshot.h"
#include "platform/lan_ip.h"

namespace corvalink {

namespace {

Json track_params(std::int64_t track_index) {
  Json params = Json::object();
  params[live_key::kTrackIndex] = track_index;
  return params;
}

// One track's devices on their way into the document. Which devices a full build loads is
// decided in list order, as if they were asked one at a time: a device is asked for when it is
// marked, or while fewer than kSnapshotRackLimit devices before it have loaded. Since a batch
// cannot wait for the outcome of the one before, each batch asks as if every request will load;
// a request that does not load can only make room for a later device, which the next batch asks.
struct TrackDevices {
  enum class Load { kUndecided, kAsked, kLoaded, kNotLoaded, kSkipped };

  std::vector<Json> devices;     // every device but the smooth one, in the script's order
  std::vector<Load> loads;       // per device
  std::size_t decided = 0;       // devices before this one have their outcome
  std::size_t loaded_before = 0; // devices loaded among the decided ones
  bool smooth_found = false;

  bool wants(std::size_t i, std::size_t loaded) const {
    return devices[i].at("is_vestra").get_bool() || loaded < kSnapshotRackLimit;
  }

  // The devices of the next batch, from the first undecided one.
  std::vector<std::size_t> plan() {
    std::vector<std::size_t> ask;
    std::size_t assumed = loaded_before;
    for (std::size_t i = decided; i < devices.size(); ++i) {
      // Outcomes known from an earlier batch stand: the rule asked for them then and would now.
      if (loads[i] == Load::kLoaded) ++assumed;
      if (loads[i] == Load::kLoaded || loads[i] == Load::kNotLoaded || !wants(i, assumed)) continue;
      loads[i] = Load::kAsked;
      ask.push_back(i);
      ++assumed;
    }
    return ask;
  }

  // After a batch's outcomes: decides devices in order until one that a failure made room for.
  void settle() {
    for (; decided < devices.size(); ++decided) {
      Load& load = loads[decided];
      if (load == Load::kLoaded) ++loaded_before;
      if (load == Load::kLoaded || load == Load::kNotLoaded) continue;
      if (wants(decided, loaded_before)) {
        load = Load::kUndecided;  // it was not asked, but would have been: the next batch asks
        return;
      }
      load = Load::kSkipped;
    }
  }
};

TrackDevices list_devices(const Json& info) {
  TrackDevices out;
  const Json& listed = info.at("devices");
  if (!listed.is_array()) return out;
  for (const Json& dev : listed.get_array()) {
    // The smooth device is plumbing for fast moves, not something to show on a screen.
    if (is_smooth_device_name(dev.at("name").as_string_or(""))) {
      out.smooth_found = true;
      continue;
    }
    out.devices.push_back(device_object(dev));
  }
  out.loads.assign(out.devices.size(), TrackDevices::Load::kUndecided);
  return out;
}

// Asks the parameters of every device that the loading rule picks, batch after batch, and fills
// them in. A failing request is swallowed: one unreadable device must not cost the client the
// whole set; it is listed unloaded.
void load_parameters(std::vector<TrackDevices>& tracks, const LiveBatch& live) {
  while (true) {
    std::vector<LiveRequest> requests;
    std::vector<std::pair<std::size_t, std::size_t>> asked;  // (track, device) per request
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      if (tracks[t].decided == tracks[t].devices.size()) continue;
      for (std::size_t d : tracks[t].plan()) {
        Json params = track_params(static_cast<std::int64_t>(t));
        params[live_key::kDeviceIndex] = tracks[t].devices[d].at("device_index");
        requests.push_back({live_cmd::kGetDeviceParameters, std::move(params)});
        asked.emplace_back(t, d);
      }
    }
    if (requests.empty()) return;
    std::vector<LiveOutcome> outcomes = live(requests);
    for (std::size_t k = 0; k < asked.size(); ++k) {
      auto [t, d] = asked[k];
      const bool loaded = !outcomes[k].failed && load_device_parameters(tracks[t].devices[d], std::move(outcomes[k].result));
      tracks[t].loads[d] = loaded ? TrackDevices::Load::kLoaded : TrackDevices::Load::kNotLoaded;
    }
    for (TrackDevices& track : tracks) track.settle();
  }
}

}  // namespace

Json build_snapshot(bool with_parameters, const LiveBatch& live, const BridgeFacts& facts,
                    std::size_t expected_tracks) {
  // A set seldom changes its track count between two snapshots: the tracks it had go with the
  // session, and only tracks beyond them wait for the session's count.
  std::vector<LiveRequest> first{{live_cmd::kGetSessionInfo, Json::object()}};
  for (std::size_t i = 0; i < expected_tracks; ++i) {
    first.push_back({live_cmd::kGetTrackInfo, track_params(static_cast<std::int64_t>(i))});
  }
  std::vector<LiveOutcome> infos = live(first);
  Json session = infos.front().take();
  infos.erase(infos.begin());
  const auto track_count = static_cast<std::size_t>(std::max<std::int64_t>(0, session.at("track_count").as_int(0)));

  if (infos.size() > track_count) infos.resize(track_count);  // tracks removed since
  std::vector<LiveRequest> rest;
  for (std::size_t i = infos.size(); i < track_count; ++i) {
    rest.push_back({live_cmd::kGetTrackInfo, track_params(static_cast<std::int64_t>(i))});
  }
  if (!rest.empty()) {
    std::vector<LiveOutcome> more = live(rest);
    infos.insert(infos.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  // The first track that cannot be read fails the build, as it would have stopped it there.
  for (LiveOutcome& info : infos) {
    if (info.failed) info.take();
  }

  std::vector<TrackDevices> devices;
  devices.reserve(infos.size());
  for (const LiveOutcome& info : infos) devices.push_back(list_devices(info.result));
  if (with_parameters) load_parameters(devices, live);

  bool smooth_found = false;
  Json tracks = Json::array();
  for (std::size_t i = 0; i < infos.size(); ++i) {
    TrackDevices& d = devices[i];
    smooth_found = smooth_found || d.smooth_found;
    Json listed = Json::array();
    Json racks = Json::array();
    for (std::size_t k = 0; k < d.devices.size(); ++k) {
      if (d.loads[k] == TrackDevices::Load::kLoaded) racks.push_back(d.devices[k]);
      listed.push_back(std::move(d.devices[k]));
    }
    tracks.push_back(track_object(std::move(infos[i].result), static_cast<std::int64_t>(i), std::move(listed),
                                  std::move(racks)));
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
