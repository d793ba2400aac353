// The poller's seams, for test programs only (poller_seams.cpp, linked in place of
// poller_pace.cpp): where the thread fetches and how it pauses, and a way to run its passes on the
// calling thread. The module itself holds none of this.
#pragma once

#include <cstdint>
#include <vector>

#include "auditqueue/log_type_watcher.h"
#include "platform/utf.h"
#include "store/audit_translate_db.h"

namespace qorlog {

// Unset members keep their defaults (fetch from the queue database; wait on the watcher's stop
// event). Set before StartPoller and cleared after StopPoller; not for use while a poller runs.
struct PollerSeams {
  // Hands `sink` the record texts queued for `type`, one at a time; false when the fetch ended on
  // a failure (the poller then leaves the rest of its pass).
  bool (*fetch)(void* context, CLogTypeWatcher& watcher, const platform::WideString& type,
                CAuditRecordSink& sink) = nullptr;
  // Pauses `milliseconds`; returns false when the poller is to stop.
  bool (*pause)(void* context, CLogTypeWatcher& watcher, uint32_t milliseconds) = nullptr;
  void* context = nullptr;
};
void SetPollerSeamsForTesting(const PollerSeams* seams);

// What tests see and set of the poller's state, which is otherwise private to the watcher and the
// poller.
struct PollerTestAccess {
  // Sets the watcher's keep-polling flag, as StartPoller and StopPoller do (no thread starts).
  static void SetRunning(CLogTypeWatcher& watcher, bool running);
  // Runs the poller's passes on the calling thread, as its thread would, until it stops.
  static uint32_t PollLoop(CLogTypeWatcher& watcher);
};

}  // namespace qorlog
