// The fader-position → dB estimate shared by the bridge's snapshot and the simulator's answers.
#include "live/volume_curve.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvalink;

namespace {

TEST(VolumeCurve, FaderPositionsToDb) {
  struct Row {
    double volume;
    double db;
    const char* why;
  };
  const Row rows[] = {
      {0.0, -70.0, "fader at the bottom"},
      {0.0001, -70.0, "the silent threshold itself counts as silent"},
      {0.00011, -34.0, "just above the threshold follows the line"},
      {0.85, 0.0, "unity"},
      {1.0, 6.0, "the top of the fader"},
      {0.5, -14.0, "below unity"},
      // 0.88125 and 0.81875 sit exactly on +1.25 and -1.25 dB (in doubles too).
      {0.88125, 1.3, "a half-way case rounds up, not to even"},
      {0.81875, -1.3, "below unity a half-way case rounds away from zero, not up"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.why) + ", volume " + std::to_string(r.volume));
    EXPECT_DOUBLE_EQ(corvalink::volume_to_db(r.volume), r.db);
  }
}

}  // namespace
