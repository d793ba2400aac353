// The busy wait's decisions, through its sleep seam: no test here waits on the clock.
#include "sqlite/sqlite_busy_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/support/fake_clock.h"

namespace {

using testsupport::FakeClock;

// Retries one lock until the wait gives up; returns the steps it took.
std::vector<int32_t> WaitUntilGivenUp(qorlog::SqliteBusyPolicy policy, FakeClock& clock,
                                      const platform::StopToken* stop = nullptr) {
  clock.Drive(policy);
  qorlog::CSqliteBusyWait wait(policy, stop);
  int attempt = 0;
  while (wait.WaitOnce(attempt)) {
    ++attempt;
    if (attempt > 100000) break;
  }
  return clock.Steps();
}

int64_t Sum(const std::vector<int32_t>& steps) {
  int64_t total = 0;
  for (int32_t step : steps) total += step;
  return total;
}

TEST(SqliteBusyWait, DefaultIsSixtySecondsInShortSteps) {
  FakeClock clock;
  const auto steps = WaitUntilGivenUp(qorlog::SqliteBusyPolicy(), clock);
  EXPECT_EQ(Sum(steps), 60000);
  EXPECT_EQ(steps.size(), 60000u / qorlog::CSqliteBusyWait::kStepMs);
  for (int32_t step : steps) EXPECT_LE(step, qorlog::CSqliteBusyWait::kStepMs);
}

TEST(SqliteBusyWait, BoundsFollowTheWaitTime) {
  const struct {
    int32_t waitMs;
    int32_t passedMs;  // what the clock reports per step (0: as asked)
    std::vector<int32_t> steps;
  } cases[] = {
      {0, 0, {}},         {-5, 0, {}},         {1, 0, {1}},
      {12, 0, {5, 5, 2}}, {60, 20, {5, 5, 5}},  // slow steps count as the time they took
      {10, 1, {5, 5}},                          // a step counts as at least its request
  };
  for (const auto& c : cases) {
    FakeClock clock;
    clock.stepTakesMs = c.passedMs;
    qorlog::SqliteBusyPolicy policy;
    policy.waitMs = c.waitMs;
    EXPECT_EQ(WaitUntilGivenUp(policy, clock), c.steps) << c.waitMs << "/" << c.passedMs;
  }
}

TEST(SqliteBusyWait, AStopEndsTheWaitBeforeTheNextStep) {
  for (size_t stopAt : {0u, 1u, 3u}) {
    platform::StopToken stop;
    if (stopAt == 0) stop.RequestStop();
    FakeClock clock;
    clock.stopAfterStep = &stop;
    clock.stopAt = stopAt;
    EXPECT_EQ(WaitUntilGivenUp(qorlog::SqliteBusyPolicy(), clock, &stop).size(), stopAt);
  }
}

TEST(SqliteBusyWait, EachLockGetsTheFullTime) {
  FakeClock clock;
  qorlog::SqliteBusyPolicy policy;
  policy.waitMs = 10;
  clock.Drive(policy);
  qorlog::CSqliteBusyWait wait(policy, nullptr);
  EXPECT_TRUE(wait.WaitOnce(0));
  EXPECT_TRUE(wait.WaitOnce(1));
  EXPECT_FALSE(wait.WaitOnce(2));
  EXPECT_TRUE(wait.WaitOnce(0));  // a new lock: SQLite restarts its count
  EXPECT_EQ(clock.Steps().size(), 3u);
}

}  // namespace
