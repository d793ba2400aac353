/*
 * Pairs a flag, which gives every answer, with an event that wakes waiters; the flag is stored
 * first, so a woken waiter sees it.
 */
#include "platform/stop_token.h"

namespace platform {

void StopToken::RequestStop() {
  requested_.store(true, std::memory_order_release);
  requestedEvent_.Set();
}

void StopToken::Reset() {
  requestedEvent_.Reset();
  requested_.store(false, std::memory_order_release);
}

bool StopToken::WaitForStop(uint32_t milliseconds) const {
  if (StopRequested()) return true;
  requestedEvent_.Wait(milliseconds);
  return StopRequested();
}

}  // namespace platform
