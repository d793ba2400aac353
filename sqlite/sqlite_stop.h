// The one reading of a caller's stop in the SQLite layer and the store above it: a null token is
// a stop that is never asked. What a stop means for its owner: platform/stop_token.h and
// auditqueue/poller.h. Any thread.
#pragma once

#include "platform/stop_token.h"

namespace qorlog {

inline bool StopRequested(const platform::StopToken* stop) {
  return stop != nullptr && stop->StopRequested();
}

}  // namespace qorlog
