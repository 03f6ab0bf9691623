// The snapshot cache in front of build_snapshot: one stored snapshot, reused for a moment by
// every request, light or full, that it can serve.
#include "live/snapshot.h"

#include <cstdint>
#include <mutex>

#include "core/config.h"
#include "live/live_client.h"

namespace {

std::mutex g_cache_mu;  // held only to test, copy or store; never while talking to Live
Json g_cache_data;       // the last snapshot stored
bool g_cache_valid = false;  // true once any snapshot has been stored
double g_cache_ts = 0.0;     // steady seconds when stored; 0 after invalidate_cache
bool g_cache_full = false;   // whether g_cache_data has device parameters
// Bumped by invalidate_cache. A build that saw another value when it started may describe the
// set from before the change that invalidated, so it does not store its result.
std::uint64_t g_cache_epoch = 0;

}  // namespace

void invalidate_cache() {
  std::lock_guard lock(g_cache_mu);
  g_cache_ts = 0.0;
  ++g_cache_epoch;
}

Json fetch_state_with(bool full, const LiveCommand& cmd) {
  std::uint64_t epoch = 0;
  {
    const double now = steady_seconds();
    std::lock_guard lock(g_cache_mu);
    const bool fresh = g_cache_valid && now - g_cache_ts < kSnapshotCacheSeconds;
    // A light snapshot lacks the parameters a full request wants; the reverse serves fine.
    if (fresh && (!full || g_cache_full)) return g_cache_data;
    epoch = g_cache_epoch;
  }

  // Concurrent stale requests each build; LiveClient serialises their commands and the last to
  // finish is the one the cache keeps.
  Json snap = build_snapshot(full, cmd);

  const double done = steady_seconds();
  std::lock_guard lock(g_cache_mu);
  if (epoch != g_cache_epoch) return snap;
  g_cache_ts = done;
  g_cache_full = full;
  g_cache_data = snap;
  g_cache_valid = true;
  return snap;
}

Json fetch_full_state(bool full) {
  return fetch_state_with(full, [](const std::string& type, const Json& params) { return g_live->cmd(type, params); });
}
