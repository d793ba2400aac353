// The poller's pauses, by kind, and their lengths: the one place that says how long each lasts.
// The module's pace waits this long (poller_pace.h); hosts that show or predict the poller's
// timing (qorhost), and the scripted paces of tests and benchmarks, read the lengths here and
// tell pauses apart by their kind.
#pragma once

#include <cstdint>

namespace qorlog {

enum class PauseKind {
  AfterType,      // after the records of one type were delivered
  AfterBusyPass,  // at the end of a pass in which some type had records
  AfterIdlePass,  // at the end of a pass that found none, or had no type to fetch
};

// The pause's length, in milliseconds.
constexpr uint32_t PauseLengthMs(PauseKind kind) {
  switch (kind) {
    case PauseKind::AfterType:
      return 1000;
    case PauseKind::AfterBusyPass:
      return 5000;
    case PauseKind::AfterIdlePass:
      return 10000;
  }
  return 10000;
}

}  // namespace qorlog
