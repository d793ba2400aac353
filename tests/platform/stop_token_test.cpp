// The stop token: unrequested at first, a request seen by readers and ending waits at once, also
// a wait without limit on another thread, and Reset taking it back. Threads are held on the
// token itself, never on sleeps.
#include "platform/stop_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(StopToken, StartsUnrequestedAndAWaitTimesOut) {
  const platform::StopToken stop;
  EXPECT_FALSE(stop.StopRequested());
  EXPECT_FALSE(stop.WaitForStop(0));
  EXPECT_FALSE(stop.WaitForStop(1));
}

TEST(StopToken, ARequestEndsAWaitWithoutLimitOnAnotherThread) {
  platform::StopToken stop;
  std::atomic<bool> ended{false};
  std::thread waiter([&] {
    EXPECT_TRUE(stop.WaitForStop(platform::kInfinite));
    ended.store(true);
  });
  stop.RequestStop();
  waiter.join();
  EXPECT_TRUE(ended.load());
  EXPECT_TRUE(stop.StopRequested());
  EXPECT_TRUE(stop.WaitForStop(0));
}

TEST(StopToken, ResetTakesTheRequestBack) {
  platform::StopToken stop;
  stop.RequestStop();
  stop.Reset();
  EXPECT_FALSE(stop.StopRequested());
  EXPECT_FALSE(stop.WaitForStop(0));
  stop.RequestStop();
  EXPECT_TRUE(stop.WaitForStop(platform::kInfinite));
}

}  // namespace
