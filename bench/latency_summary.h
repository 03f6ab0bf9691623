// Percentiles of a load driver's samples (nearest rank on a sorted copy) and the one line that
// prints them, so that every driver reports p50/p99/max alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace corvalink::bench {

struct LatencySummary {
  std::size_t n = 0;
  double p50 = 0, p99 = 0, max = 0;
};

// Nearest rank: the smallest sample with at least q of the samples at or below it.
inline double percentile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

inline LatencySummary summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) return {};
  return {samples.size(), percentile(samples, 0.50), percentile(samples, 0.99), samples.back()};
}

inline void print_summary(const char* name, const LatencySummary& s, const char* unit) {
  if (s.n == 0) {
    std::printf("%-46s no samples\n", name);
    return;
  }
  std::printf("%-46s n=%-6zu p50=%9.3f %s  p99=%9.3f %s  max=%9.3f %s\n", name, s.n, s.p50, unit, s.p99, unit,
              s.max, unit);
}

// The median of a few samples (the middle one, or the mean of the two middle ones).
inline double median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const std::size_t mid = samples.size() / 2;
  return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

}  // namespace corvalink::bench
