#include "platform/stop_token.h"

#include <cassert>

namespace platform {

void StopToken::RequestStop() {
  requested_.store(true, std::memory_order_release);
  requestedEvent_.Set();
}

void StopToken::Reset() {
  assert(waiters_.load() == 0);
  requestedEvent_.Reset();
  requested_.store(false, std::memory_order_release);
}

bool StopToken::WaitForStop(uint32_t milliseconds) const {
  if (StopRequested()) return true;
  ++waiters_;
  requestedEvent_.Wait(milliseconds);
  --waiters_;
  return StopRequested();
}

}  // namespace platform
