// The allocator policy reaches the C library: once tuned, a block of a few MiB (a large reply
// from Live) is carved from the reused heap instead of a fresh mapping per request, and the
// memory a burst of such blocks leaves free goes back to the system once the process is idle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/allocator.h"

using namespace corvalink;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;  // it replaces glibc's malloc, policy and all
#else
constexpr bool kSanitizerAllocator = false;
#endif

// Resident bytes of this process.
long long resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

TEST(Allocator, LargeBlocksComeFromTheHeapOnceTuned) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the policy applies to glibc only";
#else
  tune_allocator();
  const std::size_t mapped_before = mallinfo2().hblkhd;
  void* block = std::malloc(8 << 20);
  ASSERT_NE(block, nullptr);
  const std::size_t mapped_during = mallinfo2().hblkhd;
  std::free(block);
  EXPECT_EQ(mapped_during, mapped_before) << "an 8 MiB block was mapped on its own";
#endif
}

// A burst's blocks, each below the mapping threshold and so from the main heap, all freed again.
TEST(Allocator, MemoryABurstLeftFreeReturnsWhenIdle) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the policy applies to glibc only";
#else
  if (kSanitizerAllocator) GTEST_SKIP() << "a sanitizer's allocator stands in for glibc's";
  constexpr std::size_t kBlock = 256 << 10;
  constexpr int kBlocks = 512;  // 128 MiB, well under the trim threshold
  constexpr long long kBurstBytes = 1LL * kBlocks * kBlock;
  tune_allocator();
  IdleTrimmer trimmer;  // stopped and joined when the test ends
  trimmer.start();
  const long long before = resident_bytes();

  auto burst = [] {
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
      blocks.push_back(std::malloc(kBlock));
      std::memset(blocks.back(), 1, kBlock);  // resident, as a built reply is
    }
    for (void* b : blocks) std::free(b);
  };
  burst();
  ASSERT_GT(resident_bytes() - before, kBurstBytes / 2) << "the burst never became resident";

  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (resident_bytes() - before > kBurstBytes / 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_LE(resident_bytes() - before, kBurstBytes / 4) << "freed heap memory stayed resident";
#endif
}

}  // namespace
