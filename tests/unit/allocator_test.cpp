// The allocator policy reaches the C library: once tuned, a block of a few MiB (a large reply
// from Live) is carved from the reused heap instead of a fresh mapping per request.
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/allocator.h"

using namespace corvalink;

namespace {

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

}  // namespace
