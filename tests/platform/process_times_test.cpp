// The process's CPU time (hostkit/process_times.h): it counts work done, on every thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hostkit/process_times.h"

namespace {

// Works until the process's CPU time has moved past `from` (bounded, so a clock that never moves
// fails the test instead of hanging it).
bool WorkUntilPast(double from) {
  std::atomic<unsigned> sink{0};
  for (long round = 0; round < 200000000L; ++round) {
    sink.fetch_add(static_cast<unsigned>(round), std::memory_order_relaxed);
    if (round % 4096 == 0 && platform::ProcessCpuSeconds() > from) return true;
  }
  return false;
}

TEST(ProcessTimes, GrowsWithWorkOnAnyThread) {
  const double start = platform::ProcessCpuSeconds();
  EXPECT_GE(start, 0);
  EXPECT_TRUE(WorkUntilPast(start));
  const double afterMain = platform::ProcessCpuSeconds();
  bool moved = false;
  std::thread worker([&] { moved = WorkUntilPast(afterMain); });
  worker.join();
  EXPECT_TRUE(moved);
  EXPECT_GT(platform::ProcessCpuSeconds(), afterMain);
}

}  // namespace
