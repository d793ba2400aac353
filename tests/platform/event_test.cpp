// Manual-reset events of the kernel contract.
#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel.h"

namespace {

using platform::Event;
using platform::Handle;
using platform::WaitResult;

// An event starts unset, and once set it satisfies every wait until Reset. The last test shows
// this across threads, with one Set releasing four waiters.
TEST(Event, StartsUnset) {
  Event event;
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(event.Wait(10));
}

TEST(Event, StaysSetUntilReset) {
  Event event;
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  // This returns only because the wait before it did not use up the signal.
  EXPECT_TRUE(event.Wait(platform::kInfinite));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Set();
  EXPECT_TRUE(event.Wait(0));
}

uint32_t QOR_CALL WaitForEvent(void* parameter) {
  return static_cast<Event*>(parameter)->Wait(platform::kInfinite) ? 1 : 0;
}

TEST(Event, SetWakesEveryWaiter) {
  Event event;
  std::vector<Handle> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.push_back(platform::StartThread(WaitForEvent, &event));
    ASSERT_NE(waiters.back(), platform::kNoHandle);
  }
  for (Handle waiter : waiters) EXPECT_EQ(platform::WaitForObject(waiter, 0), WaitResult::TimedOut);
  event.Set();
  for (Handle waiter : waiters) {
    EXPECT_EQ(platform::WaitForObject(waiter, platform::kInfinite), WaitResult::Signaled);
    platform::CloseObject(waiter);
  }
}

}  // namespace
