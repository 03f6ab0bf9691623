// POST /api/learn: binds a control to a device parameter by touching it in Live. "arm" records
// every parameter value the full set snapshot knows; "poll" reports the first one that moved.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "http/routes.h"

namespace corvalink {

struct Services;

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

// The recording of the last "arm", shared by every client.
struct LearnRecording {
  std::mutex learn_mu;  // guards learn_snaps; never held while Live is asked
  std::vector<LearnSnap> learn_snaps;
};

Reply post_learn(Services& services, Request& req);

}  // namespace corvalink
