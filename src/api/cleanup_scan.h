// What set cleanup looks for: tracks that hold nothing and devices that are switched off, read
// from a set snapshot, and the checks of a fresh read from Live just before each deletion.
// Pure functions over Json: no Live, no locks.
#pragma once

#include <string>
#include <vector>

#include "json/json.h"

namespace corvalink {

struct EmptyTrack {
  int index = -1;
  std::string name;
};

struct BypassedDevice {
  int track_index = -1;
  std::string track_name;
  int device_index = -1;
  std::string name;
};

// Both in snapshot order.
struct CleanupFindings {
  std::vector<EmptyTrack> empty_tracks;
  std::vector<BypassedDevice> bypassed_devices;
};

// Reads the snapshot's "tracks" leniently: members of unexpected types take their defaults,
// nothing throws. The only track of a set is never reported empty.
CleanupFindings scan_for_cleanup(const Json& snapshot);

// {"empty_tracks": [{"index","name"}], "bypassed_devices": [{"track_index","track_name",
// "device_index","name"}]}.
Json findings_json(const CleanupFindings& findings);

// Whether a fresh "get_track_info" of `found.index` still shows the empty track the scan found:
// same name, not a group, no clip in any slot and no device at all (the smooth device included,
// which snapshots leave out).
bool still_empty(const Json& track_info, const EmptyTrack& found);

// Whether a fresh "get_device_parameters" of the found device still shows it there, switched
// off, with the same name (and on the same track, when the reply names the track).
bool still_bypassed(const Json& device_parameters, const BypassedDevice& found);

}  // namespace corvalink
