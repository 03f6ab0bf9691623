// Set cleanup: a scan of a fresh snapshot, and on "apply" the deletions, each one checked
// against a fresh read from Live first. Snapshot failures are thrown and answered 500 by the
// POST pipeline; a deletion that fails or no longer fits is skipped.
#include "api/cleanup.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "api/cleanup_scan.h"
#include "api/fields.h"
#include "live/live_protocol.h"

namespace corvalink {

namespace {

constexpr std::string_view kApplyAction = "apply";

constexpr const char* kJournalKind = "cleanup";
constexpr const char* kJournalLabel = "Set nettoyé";

// "2 piste(s), 3 device(s)": what an apply removed, written even when nothing was.
std::string journal_detail(int deleted_tracks, int deleted_devices) {
  return std::to_string(deleted_tracks) + " piste(s), " + std::to_string(deleted_devices) + " device(s)";
}

CleanupFindings scan(const ControlServices& s) {
  s.snapshot.invalidate_cache();
  return scan_for_cleanup(s.snapshot.fetch_full_state(true));
}

// Indices are the scan's, and someone may have changed the set since (a track inserted in
// front shifts every index after it): each deletion first reads its target afresh and goes
// ahead only when it is still what the scan found. Any failure just skips the target.
bool delete_device_if_unchanged(const ControlServices& s, const BypassedDevice& d) {
  const Json params = device_params(d.track_index, d.device_index);
  try {
    if (!still_bypassed(s.live.cmd(live_cmd::kGetDeviceParameters, params), d)) return false;
    s.live.cmd(live_cmd::kDeleteDevice, params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool delete_track_if_unchanged(const ControlServices& s, const EmptyTrack& t) {
  const Json params = track_params(t.index);
  try {
    if (!still_empty(s.live.cmd(live_cmd::kGetTrackInfo, params), t)) return false;
    s.live.cmd(live_cmd::kDeleteTrack, params);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Devices before tracks, each kind from the highest index down, so that no deletion shifts an
// index still to be used.
Reply apply(const ControlServices& s, const Json& body) {
  CleanupFindings found = scan(s);
  int deleted_devices = 0;
  if (body.at("clean_devices").as_bool(true)) {
    std::vector<BypassedDevice>& devices = found.bypassed_devices;
    std::sort(devices.begin(), devices.end(), [](const BypassedDevice& a, const BypassedDevice& b) {
      return a.track_index != b.track_index ? a.track_index > b.track_index : a.device_index > b.device_index;
    });
    for (const BypassedDevice& d : devices) deleted_devices += delete_device_if_unchanged(s, d) ? 1 : 0;
  }
  int deleted_tracks = 0;
  if (body.at("clean_tracks").as_bool(true)) {
    std::vector<EmptyTrack>& tracks = found.empty_tracks;
    std::sort(tracks.begin(), tracks.end(), [](const EmptyTrack& a, const EmptyTrack& b) { return a.index > b.index; });
    for (const EmptyTrack& t : tracks) deleted_tracks += delete_track_if_unchanged(s, t) ? 1 : 0;
  }
  s.snapshot.invalidate_cache();
  s.journal.log_journal(kJournalKind, kJournalLabel, journal_detail(deleted_tracks, deleted_devices));
  Json result = Json::object();
  result["deleted_tracks"] = deleted_tracks;
  result["deleted_devices"] = deleted_devices;
  return ok_result(std::move(result));
}

}  // namespace

Reply post_cleanup(const ControlServices& services, Request& req) {
  if (text_field(req.body, "action") == kApplyAction) return apply(services, req.body);
  return ok_result(findings_json(scan(services)));
}

}  // namespace corvalink
