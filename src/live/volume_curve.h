// The estimate of a track's level in dB from its volume fader position (0..1), used wherever
// the control script gives a position without a dB figure, and by the simulator's answers.
#pragma once

#include <cmath>

namespace corvalink {

// Fader position of unity gain (0 dB).
inline constexpr double kUnityVolume = 0.85;
// Slope of the estimate around unity: dB per unit of fader travel (1.0 is then +6 dB).
inline constexpr double kDbPerVolumeUnit = 40.0;
// At or below this position the fader counts as silent ("-inf dB" in Live's display).
inline constexpr double kSilentVolume = 0.0001;
// The number that stands for silence where a finite dB value is needed.
inline constexpr double kSilentDb = -70.0;

// Level in dB to 0.1 dB; std::round takes halves away from zero, as clients expect.
inline double volume_to_db(double volume) {
  if (volume <= kSilentVolume) return kSilentDb;
  return std::round((volume - kUnityVolume) * kDbPerVolumeUnit * 10.0) / 10.0;
}

}  // namespace corvalink
