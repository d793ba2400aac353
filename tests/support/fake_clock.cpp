/*
 * Records each requested sleep under a mutex and returns the time that counts as passed, without
 * delay unless `real` is set.
 */
#include "tests/support/fake_clock.h"

#include <chrono>
#include <thread>

namespace testsupport {

std::vector<int32_t> FakeClock::Steps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return steps_;
}

int32_t FakeClock::Sleep(void* context, int32_t milliseconds) {
  auto* self = static_cast<FakeClock*>(context);
  if (self->real) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  size_t taken = 0;
  {
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->steps_.push_back(milliseconds);
    taken = self->steps_.size();
  }
  if (self->stopAfterStep != nullptr && taken == self->stopAt) self->stopAfterStep->RequestStop();
  const int32_t passed = self->stepTakesMs > 0 ? self->stepTakesMs : milliseconds;
  self->waitedMs += passed;
  // waitedMs is updated before the event is set, so a thread woken by firstStep already finds the
  // first step's time there.
  if (++self->stepCount == 1) self->firstStep.Set();
  return passed;
}

}  // namespace testsupport
