// One stop, asked for once and read by every part of a background job: its owner (the poller)
// requests it, and hands the token by reference to what the job calls, which looks at it
// (StopRequested) or waits on it (WaitForStop). Positive sense: true once the stop is asked.
//
// RequestStop and the readers may run on any threads at once; Reset only while no thread reads
// or waits on the token (before a start). Owns its event.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"

namespace platform {

class StopToken {
 public:
  StopToken() = default;
  StopToken(const StopToken&) = delete;
  StopToken& operator=(const StopToken&) = delete;

  // Asks for the stop: every reader sees it from now on, and every wait ends at once.
  void RequestStop();
  // Takes the stop back, for the next start.
  void Reset();
  bool StopRequested() const { return requested_.load(std::memory_order_acquire); }
  // Waits up to `milliseconds` (kInfinite: no limit) or until the stop; true when the stop is
  // requested.
  bool WaitForStop(uint32_t milliseconds) const;

 private:
  std::atomic<bool> requested_{false};
  // Threads inside WaitForStop, for Reset's precondition.
  mutable std::atomic<int> waiters_{0};
  mutable Event requestedEvent_;
};

}  // namespace platform
