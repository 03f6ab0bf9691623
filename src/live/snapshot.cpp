// The snapshot cache in front of build_snapshot.
#include "live/snapshot.h"

namespace corvalink {

SnapshotCache::SnapshotCache(LiveCommand cmd, BridgeFacts facts, SteadyClock clock)
    : cmd_(std::move(cmd)), facts_(facts), clock_(std::move(clock)) {}

void SnapshotCache::invalidate_cache() {
  std::lock_guard lock(cache_mu_);
  cache_ts_ = 0.0;
  ++cache_epoch_;
}

Json SnapshotCache::fetch_full_state(bool with_parameters) { return fetch_with(with_parameters, cmd_); }

Json SnapshotCache::fetch_with(bool with_parameters, const LiveCommand& cmd) {
  std::uint64_t epoch = 0;
  {
    const double now = clock_();
    std::lock_guard lock(cache_mu_);
    const bool fresh = cache_valid_ && now - cache_ts_ < kSnapshotCacheSeconds;
    // A light snapshot lacks the parameters a full request wants; the reverse serves fine.
    if (fresh && (!with_parameters || cache_has_parameters_)) return cache_data_;
    epoch = cache_epoch_;
  }

  // Concurrent stale requests each build; LiveClient serialises their commands and the last to
  // finish is the one the cache keeps.
  Json snap = build_snapshot(with_parameters, cmd, facts_);
  smooth_active_.store(snap.at("smooth_lom").as_bool(false));

  const double done = clock_();
  std::lock_guard lock(cache_mu_);
  if (epoch != cache_epoch_) return snap;
  cache_ts_ = done;
  cache_has_parameters_ = with_parameters;
  cache_data_ = snap;
  cache_valid_ = true;
  return snap;
}

}  // namespace corvalink
