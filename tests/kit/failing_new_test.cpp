// The allocation-failure seam: the planned allocation fails once, on the planning thread only,
// and allocations go on as usual after it and after the seam ends. The tests call operator new
// itself: an optimiser may leave out the allocation of a new-expression whose result is unused.
#include "tests/support/failing_new.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

// True when one allocation failed with std::bad_alloc.
bool AllocationFails() {
  try {
    void* block = ::operator new(16);
    ::operator delete(block);
    return false;
  } catch (const std::bad_alloc&) {
    return true;
  }
}

TEST(FailAllocations, TheNthAllocationThrowsOnceOnThisThread) {
  const testsupport::FailAllocations seam(3);
  EXPECT_FALSE(AllocationFails());
  EXPECT_FALSE(AllocationFails());
  EXPECT_FALSE(seam.Failed());
  EXPECT_TRUE(AllocationFails());
  EXPECT_TRUE(seam.Failed());
  EXPECT_FALSE(AllocationFails());
}

TEST(FailAllocations, ASeamOfAnotherThreadAndAnEndedSeamTouchNothingHere) {
  bool otherFailed = false;
  std::thread other([&] {
    const testsupport::FailAllocations seam(1);
    otherFailed = AllocationFails() && seam.Failed();
  });
  other.join();
  EXPECT_TRUE(otherFailed);
  EXPECT_FALSE(AllocationFails());
  { const testsupport::FailAllocations unspent(1000); }
  EXPECT_FALSE(AllocationFails());  // the seam ended unspent: nothing fails
}

}  // namespace
