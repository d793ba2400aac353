// A fake clock for the SQLite layer's busy wait (its `sleep` and `sleepContext` seam): each step
// the wait asks for is recorded and reported as passed at once, so a 60 s wait takes no time.
// A step may be set to take a fixed time instead of the one asked for, to request a stop after a
// given number of steps, or to sleep for real as well. Readings may be taken from any thread while
// the clock is in use; set it up before.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/stop_token.h"

namespace testsupport {

class FakeClock {
 public:
  // Non-zero: every step takes this long on the clock, whatever it asked for.
  int32_t stepTakesMs = 0;
  // Also sleeps each step's requested time for real (for a wait another thread ends).
  bool real = false;
  // When set, requested once `stopAt` steps were taken.
  platform::StopToken* stopAfterStep = nullptr;
  size_t stopAt = 0;

  // The time the steps took on the clock, and how many there were.
  std::atomic<int64_t> waitedMs{0};
  std::atomic<int> stepCount{0};
  // Set at the first step.
  platform::Event firstStep;

  // The requested length of every step, in order.
  std::vector<int32_t> Steps() const;

  // The seam's function: `context` is the clock.
  static int32_t Sleep(void* context, int32_t milliseconds);

  // Points a busy policy's seam (any struct with `sleep` and `sleepContext`) at this clock.
  template <typename Policy>
  void Drive(Policy& policy) {
    policy.sleep = &FakeClock::Sleep;
    policy.sleepContext = this;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int32_t> steps_;
};

}  // namespace testsupport
