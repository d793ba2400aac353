// The watchdog: a call that returns keeps its result; one that hangs ends the process at the
// bound, with the line that names it, rather than at ctest's limit.
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

TEST(Watchdog, ACallThatReturnsGivesItsResult) {
  EXPECT_EQ(testsupport::CallWithin(std::chrono::seconds(60), "the call", [] { return 7; }), 7);
}

TEST(WatchdogDeathTest, AHungCallEndsTheProcessAtTheBoundWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(testsupport::CallWithin(std::chrono::milliseconds(50), "the call",
                                      [] {
                                        std::promise<int> never;
                                        return never.get_future().get();
                                      }),
              testing::ExitedWithCode(1), "the call did not return within 50 ms");
}

}  // namespace
