// The shared learn recording.
#include "api/learn_recording.h"

#include <utility>

#include "api/learn_walk.h"

namespace corvalink {

std::size_t LearnRecording::replace(std::vector<LearnSnap> recorded) {
  std::lock_guard lock(mu_);
  snaps_ = std::move(recorded);
  return snaps_.size();
}

std::optional<Json> LearnRecording::first_moved_in(const Json& snapshot) const {
  std::lock_guard lock(mu_);
  return first_moved(snapshot, snaps_);
}

}  // namespace corvalink
