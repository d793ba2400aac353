// The busy wait's decisions, through its sleep seam: no test here waits on the clock.
#include "sqlite/sqlite_busy_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// A clock that records every requested step and reports `passedMs` (or the request when 0).
struct FakeClock {
  int32_t passedMs = 0;
  std::vector<int32_t> steps;
  std::atomic<bool>* clearAfterStep = nullptr;  // cleared once this many steps were taken
  size_t clearAt = 0;

  static int32_t Sleep(void* context, int32_t milliseconds) {
    auto* self = static_cast<FakeClock*>(context);
    self->steps.push_back(milliseconds);
    if (self->clearAfterStep != nullptr && self->steps.size() == self->clearAt) {
      self->clearAfterStep->store(false);
    }
    return self->passedMs != 0 ? self->passedMs : milliseconds;
  }
};

// Retries one lock until the wait gives up; returns the steps it took.
std::vector<int32_t> WaitUntilGivenUp(SqliteBusyPolicy policy, FakeClock& clock) {
  policy.sleep = &FakeClock::Sleep;
  policy.sleepContext = &clock;
  CSqliteBusyWait wait(policy);
  int attempt = 0;
  while (wait.WaitOnce(attempt)) {
    ++attempt;
    if (attempt > 100000) break;
  }
  return clock.steps;
}

int64_t Sum(const std::vector<int32_t>& steps) {
  int64_t total = 0;
  for (int32_t step : steps) total += step;
  return total;
}

TEST(SqliteBusyWait, DefaultIsSixtySecondsInShortSteps) {
  FakeClock clock;
  const auto steps = WaitUntilGivenUp(SqliteBusyPolicy(), clock);
  EXPECT_EQ(Sum(steps), 60000);
  EXPECT_EQ(steps.size(), 60000u / CSqliteBusyWait::kStepMs);
  for (int32_t step : steps) EXPECT_LE(step, CSqliteBusyWait::kStepMs);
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
    clock.passedMs = c.passedMs;
    SqliteBusyPolicy policy;
    policy.waitMs = c.waitMs;
    EXPECT_EQ(WaitUntilGivenUp(policy, clock), c.steps) << c.waitMs << "/" << c.passedMs;
  }
}

TEST(SqliteBusyWait, ClearedFlagEndsTheWaitBeforeTheNextStep) {
  for (size_t clearAt : {0u, 1u, 3u}) {
    std::atomic<bool> keepWaiting{clearAt != 0};
    FakeClock clock;
    clock.clearAfterStep = &keepWaiting;
    clock.clearAt = clearAt;
    SqliteBusyPolicy policy;
    policy.keepWaiting = &keepWaiting;
    EXPECT_EQ(WaitUntilGivenUp(policy, clock).size(), clearAt);
  }
}

TEST(SqliteBusyWait, EachLockGetsTheFullTime) {
  FakeClock clock;
  SqliteBusyPolicy policy;
  policy.waitMs = 10;
  policy.sleep = &FakeClock::Sleep;
  policy.sleepContext = &clock;
  CSqliteBusyWait wait(policy);
  EXPECT_TRUE(wait.WaitOnce(0));
  EXPECT_TRUE(wait.WaitOnce(1));
  EXPECT_FALSE(wait.WaitOnce(2));
  EXPECT_TRUE(wait.WaitOnce(0));  // a new lock: SQLite restarts its count
  EXPECT_EQ(clock.steps.size(), 3u);
}

}  // namespace
