// glibc malloc settings and the idle trimmer; other C libraries keep their defaults.
#include "platform/allocator.h"

#include <chrono>
#include <cstdlib>  // brings in the C library's feature macros, __GLIBC__ among them
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/stoppable_sleep.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvalink {

namespace {

// Blocks below this come from the heap (reused) rather than from fresh mappings.
constexpr int kMmapThresholdBytes = 32 << 20;
// Free memory at the top of a heap is returned to the system at once only past this, so a burst
// of requests reuses its pages instead of faulting them in again; below it the idle trimmer
// returns the main heap's (see kArenaMax for the others).
constexpr int kTrimThresholdBytes = 256 << 20;
// Heaps (arenas) for the connection threads to allocate from. glibc's default, eight per core,
// lets a burst of large answers grow many heaps, and malloc_trim cannot return the free top of
// any heap but the main one (each other heap keeps up to 64 MiB). One heap makes 64 connections
// queue on its lock and a burst take about twice as long; two keep the burst's pace and leave
// at most one heap's top behind.
constexpr int kArenaMax = 2;

// The trimmer looks at the heaps this often...
constexpr auto kIdleCheckInterval = std::chrono::seconds(1);
// ...and trims once memory in use has held still (within kIdleWobbleBytes: telemetry and
// status requests go on while nobody loads the set) for kIdleChecks looks in a row...
constexpr int kIdleChecks = 2;
constexpr long long kIdleWobbleBytes = 1 << 20;
// ...while at least this much free memory is kept in the heaps.
constexpr long long kTrimFloorBytes = 8 << 20;

#if defined(__GLIBC__)
void trim_when_idle(std::stop_token stop) {
  long long last_in_use = -1;
  int still = 0;
  // The free memory a trim returned is still counted free: trim again only after a new burst.
  bool trimmed = false;
  while (sleep_unless_stopped(stop, kIdleCheckInterval)) {
    const struct mallinfo2 m = mallinfo2();
    const long long in_use = static_cast<long long>(m.uordblks);
    const long long kept_free = static_cast<long long>(m.fordblks);
    const bool steady = last_in_use >= 0 && in_use - last_in_use < kIdleWobbleBytes &&
                        last_in_use - in_use < kIdleWobbleBytes;
    last_in_use = in_use;
    still = steady ? still + 1 : 0;
    if (!steady) trimmed = false;
    if (trimmed || still < kIdleChecks || kept_free < kTrimFloorBytes) continue;
    release_free_memory();
    trimmed = true;
  }
}
#endif

}  // namespace

void tune_allocator() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
    mallopt(M_ARENA_MAX, kArenaMax);
  });
#endif
}

void IdleTrimmer::start() {
#if defined(__GLIBC__)
  if (!thread_.joinable()) thread_ = std::jthread(trim_when_idle);
#endif
}

void IdleTrimmer::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

bool release_free_memory() {
#if defined(__GLIBC__)
  return malloc_trim(0) != 0;
#else
  return false;
#endif
}

}  // namespace corvalink
