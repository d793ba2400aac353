// The process's and the thread's CPU time (hostkit/running_process.h): the first counts work done
// on every thread, the second only the calling thread's.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hostkit/running_process.h"

namespace {

// Works until the process's CPU time has moved past `from` (bounded, so a clock that never moves
// fails the test instead of hanging it).
bool WorkUntilPast(double from) {
  std::atomic<unsigned> sink{0};
  for (long round = 0; round < 200000000L; ++round) {
    sink.fetch_add(static_cast<unsigned>(round), std::memory_order_relaxed);
    if (round % 4096 == 0 && hostkit::ProcessCpuSeconds() > from) return true;
  }
  return false;
}

TEST(ProcessTimes, GrowsWithWorkOnAnyThread) {
  const double start = hostkit::ProcessCpuSeconds();
  EXPECT_GE(start, 0);
  EXPECT_TRUE(WorkUntilPast(start));
  const double afterMain = hostkit::ProcessCpuSeconds();
  bool moved = false;
  std::thread worker([&] { moved = WorkUntilPast(afterMain); });
  worker.join();
  EXPECT_TRUE(moved);
  EXPECT_GT(hostkit::ProcessCpuSeconds(), afterMain);
}

// Works on the calling thread until its own CPU time has grown by `seconds` (bounded as above).
bool WorkOwnThread(double seconds) {
  const double from = hostkit::ThreadCpuSeconds();
  std::atomic<unsigned> sink{0};
  for (long round = 0; round < 2000000000L; ++round) {
    sink.fetch_add(static_cast<unsigned>(round), std::memory_order_relaxed);
    if (round % 4096 == 0 && hostkit::ThreadCpuSeconds() - from >= seconds) return true;
  }
  return false;
}

TEST(ProcessTimes, ThreadTimeCountsOnlyTheCallingThread) {
  const double start = hostkit::ThreadCpuSeconds();
  EXPECT_GE(start, 0);
  bool worked = false;
  std::thread worker([&] { worked = WorkOwnThread(0.05); });
  worker.join();  // the main thread waits, so its own clock stays nearly where it was
  EXPECT_TRUE(worked);
  EXPECT_LT(hostkit::ThreadCpuSeconds() - start, 0.05);
  EXPECT_TRUE(WorkOwnThread(0.001));
}

}  // namespace
