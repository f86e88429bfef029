// Scratch<T>: sizes computed in size_t with overflow checks, impossible
// counts treated as failed allocations, release on scope exit.
#include "kernel/scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "allocation.h"

namespace {

TEST(ScratchBytes, ProductAndOverflow) {
  bool ok = false;
  // 3 * 4 * 5 elements of 8 bytes make 480. Since ok starts out false, the next check shows that
  // success sets it.
  EXPECT_EQ(kernel::ScratchBytes(3, 4, 5, 8, ok), 480u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(kernel::ScratchBytes(0, 7, 1, 8, ok), 0u);
  EXPECT_TRUE(ok);
  kernel::ScratchBytes(-1, 1, 1, 8, ok);
  EXPECT_FALSE(ok);
  kernel::ScratchBytes(1, 1, -5, 8, ok);
  EXPECT_FALSE(ok);
  kernel::ScratchBytes(INT_MAX, INT_MAX, INT_MAX, 8, ok);
  EXPECT_FALSE(ok);
  // LLONG_MAX, 2^63 - 1, fits in a 64-bit size_t as a count; only the factor of 8 bytes per
  // element takes the product past 2^64.
  kernel::ScratchBytes(LLONG_MAX, 1, 1, 8, ok);
  EXPECT_FALSE(ok);
}

TEST(Scratch, ImpossibleCountsFailWithoutRequestingMemory) {
  testsupport::ResetAllocations();
  kernel::Scratch<double> negative(-1);
  kernel::Scratch<double> huge(INT_MAX, INT_MAX, INT_MAX);
  EXPECT_FALSE(negative.ok());
  EXPECT_FALSE(huge.ok());
  EXPECT_EQ(testsupport::RequestsMade(), 0);
}

TEST(Scratch, ZeroCountIsAValidBlock) {
  kernel::Scratch<double> empty(0);
  EXPECT_TRUE(empty.ok());
}

TEST(Scratch, RefusedRequestAndReleaseOnScopeExit) {
  testsupport::ResetAllocations();
  {
    kernel::Scratch<int> a(10);
    EXPECT_TRUE(a.ok());
    // 0 means the next request, not the first since the reset: a already holds its block, and it
    // is b that must fail.
    testsupport::RefuseRequest(0);
    kernel::Scratch<double> b(10);
    EXPECT_FALSE(b.ok());
    // The one block is a's; a refused b must add nothing to the count.
    EXPECT_EQ(testsupport::BlocksOutstanding(), 1);
  }
  EXPECT_EQ(testsupport::BlocksOutstanding(), 0);
  testsupport::ResetAllocations();
}

}  // namespace
