// Made-up output meters: what a track with a playing clip might show in Live, so the mixer's
// meters move without Live. Levels are meter positions where 1 stands for 0 dBFS.
#pragma once

#include <vector>

#include "sim/set/live_set.h"

namespace corvalink::sim {

// Below this every meter counts as silent; at silence they are sent once more, then not at all.
inline constexpr double kMeterSilence = 0.001;

struct Level {
  double left = 0.0;
  double right = 0.0;

  bool operator==(const Level&) const = default;
};

struct MeterLevels {
  std::vector<Level> tracks;
  Level master;

  bool silent() const;
};

MeterLevels made_up_levels(const LiveSet& set, double now);

}  // namespace corvalink::sim
