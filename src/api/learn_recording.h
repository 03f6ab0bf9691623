// LearnRecording: the parameter values the last "arm" of parameter learn recorded, shared by every
// client, behind its own lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace corvalink {

// One recorded parameter.
struct LearnSnap {
  int track_index = 0;
  int device_index = 0;
  int param_index = 0;
  double value = 0.0;
  double min = 0.0;
  double max = 1.0;
  std::string name;
  std::string device_name;
  std::string track_name;
};

class LearnRecording {
 public:
  // Replaces the recording with `recorded`; returns how many parameters it holds.
  std::size_t replace(std::vector<LearnSnap> recorded);
  // The first parameter of `snapshot` that moved since the recording (learn_walk.h), as answered.
  std::optional<Json> first_moved_in(const Json& snapshot) const;

 private:
  mutable std::mutex mu_;  // never held while Live is asked
  std::vector<LearnSnap> snaps_;
};

}  // namespace corvalink
