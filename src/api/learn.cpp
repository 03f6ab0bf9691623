// Parameter learn: "arm" records every parameter value of a full snapshot, "poll" reads the set
// afresh and reports the first parameter that moved since. Snapshot failures are thrown and
// answered 500 by the POST pipeline, with the recording left as it was.
#include "api/learn.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/fields.h"
#include "api/learn_walk.h"
#include "api/services.h"

namespace corvalink {

namespace {

constexpr const char* kArmAction = "arm";
constexpr const char* kDefaultAction = "poll";

// A snapshot cached within the last moments is good enough to start from.
Reply arm(Services& s) {
  std::vector<LearnSnap> recorded = record_parameters(s.snapshot.fetch_full_state(true));
  Json result = Json::object();
  result["armed"] = true;
  {
    std::lock_guard<std::mutex> lock(s.learn.learn_mu);
    s.learn.learn_snaps = std::move(recorded);
    result["count"] = s.learn.learn_snaps.size();
  }
  return ok_result(std::move(result));
}

// Every poll reads Live afresh: the move it looks for happened after the last snapshot.
Reply poll(Services& s) {
  s.snapshot.invalidate_cache();
  const Json snap = s.snapshot.fetch_full_state(true);
  std::optional<Json> moved;
  {
    std::lock_guard<std::mutex> lock(s.learn.learn_mu);
    moved = first_moved(snap, s.learn.learn_snaps);
  }
  Json result = Json::object();
  result["found"] = moved.has_value();
  if (moved) result["param"] = std::move(*moved);
  return ok_result(std::move(result));
}

}  // namespace

Reply post_learn(Services& services, Request& req) {
  if (text_field(req.body, "action", kDefaultAction) == kArmAction) return arm(services);
  return poll(services);
}

}  // namespace corvalink
