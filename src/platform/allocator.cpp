// glibc malloc settings; other C libraries keep their defaults.
#include "platform/allocator.h"

#include <cstdlib>  // brings in the C library's feature macros, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvalink {

namespace {

// Blocks below this come from the heap (reused) rather than from fresh mappings.
constexpr int kMmapThresholdBytes = 32 << 20;
// Free memory at the top of the heap is returned to the system only past this.
constexpr int kTrimThresholdBytes = 256 << 20;

}  // namespace

void tune_allocator() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
}

}  // namespace corvalink
