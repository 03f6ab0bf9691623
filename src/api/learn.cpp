// Parameter learn: "arm" records every parameter value of a full snapshot, "poll" reads the set
// afresh and reports the first parameter that moved since. Snapshot failures are thrown and
// answered 500 by the POST pipeline, with the recording left as it was.
#include "api/learn.h"

#include <optional>
#include <string>
#include <utility>

#include "api/fields.h"
#include "api/learn_recording.h"
#include "api/learn_walk.h"
#include "live/snapshot.h"

namespace corvalink {

namespace {

constexpr const char* kArmAction = "arm";
constexpr const char* kDefaultAction = "poll";

// A snapshot cached within the last moments is good enough to start from.
Reply arm(SnapshotCache& snapshot, LearnRecording& recording) {
  Json result = Json::object();
  result["armed"] = true;
  result["count"] = recording.replace(record_parameters(snapshot.fetch_full_state(true)));
  return ok_result(std::move(result));
}

// Every poll reads Live afresh: the move it looks for happened after the last snapshot.
Reply poll(SnapshotCache& snapshot, const LearnRecording& recording) {
  snapshot.invalidate_cache();
  std::optional<Json> moved = recording.first_moved_in(snapshot.fetch_full_state(true));
  Json result = Json::object();
  result["found"] = moved.has_value();
  if (moved) result["param"] = std::move(*moved);
  return ok_result(std::move(result));
}

}  // namespace

Reply post_learn(SnapshotCache& snapshot, LearnRecording& recording, Request& req) {
  if (text_field(req.body, "action", kDefaultAction) == kArmAction) return arm(snapshot, recording);
  return poll(snapshot, recording);
}

}  // namespace corvalink
