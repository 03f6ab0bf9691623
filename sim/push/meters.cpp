// A beat-shaped level: a hit on each beat decaying to a floor, a little jitter, the track's fader
// and pan applied; the master sums its tracks' power through its own fader.
#include "sim/push/meters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "live/volume_curve.h"

namespace corvalink::sim {

namespace {

constexpr double kMeterPeak = 0.8;      // a clip's loudest moment at 0 dB
constexpr double kBeatFloor = 0.45;     // how far a hit decays before the next beat
constexpr double kBeatDecay = 6.0;      // per beat
constexpr double kJitter = 0.1;         // the share of the level that wanders
constexpr double kJitterPerSecond = 20; // new jitter this often, as often as meters are sent
constexpr double kFullScale = 1.0;      // 0 dB: Live's meters give nothing above it, however loud

double fader_gain(double volume) {
  if (volume <= kSilentVolume) return 0.0;
  return std::pow(10.0, volume_to_db(volume) / 20.0);
}

// A repeatable number in [0, 1) for a track and a moment.
double jitter(std::size_t track, double now) {
  std::uint64_t x = track * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(now * kJitterPerSecond);
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDULL;
  x ^= x >> 33;
  return static_cast<double>(x % 1000) / 1000.0;
}

// The level each side shows, at most full scale (a fader above 0 dB or a loud sum clips).
Level panned(double level, double pan) {
  return Level{std::min(kFullScale, level * std::min(1.0, 1.0 - pan)),
               std::min(kFullScale, level * std::min(1.0, 1.0 + pan))};
}

bool sounds(const Track& t) {
  return !t.mute && t.playing_slot >= 0 && t.playing_slot < static_cast<int>(t.slots.size()) &&
         t.slots[static_cast<std::size_t>(t.playing_slot)].clip.has_value();
}

}  // namespace

bool MeterLevels::silent() const {
  const auto quiet = [](const Level& l) { return l.left < kMeterSilence && l.right < kMeterSilence; };
  return quiet(master) && std::all_of(tracks.begin(), tracks.end(), quiet);
}

MeterLevels made_up_levels(const LiveSet& set, double now) {
  MeterLevels out;
  out.tracks.reserve(set.tracks.size());
  const double beat = set.transport.playing ? set.song_time(now) : now * set.tempo / 60.0;
  const double phase = beat - std::floor(beat);
  const double shape = kBeatFloor + (1.0 - kBeatFloor) * std::exp(-kBeatDecay * phase);
  double left_power = 0.0, right_power = 0.0;
  for (std::size_t i = 0; i < set.tracks.size(); ++i) {
    const Track& t = set.tracks[i];
    if (!sounds(t)) {
      out.tracks.emplace_back();
      continue;
    }
    const double level = kMeterPeak * fader_gain(t.volume) * shape * (1.0 - kJitter + kJitter * jitter(i, now));
    const Level l = panned(level, t.pan);
    left_power += l.left * l.left;
    right_power += l.right * l.right;
    out.tracks.push_back(l);
  }
  const double master_gain = fader_gain(set.master.volume);
  const Level left = panned(std::sqrt(left_power) * master_gain, set.master.pan);
  const Level right = panned(std::sqrt(right_power) * master_gain, set.master.pan);
  out.master = Level{left.left, right.right};
  return out;
}

}  // namespace corvalink::sim
