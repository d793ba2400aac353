// The module's pace: the queue store and the stop event. Linked into the module only; test
// programs link poller_seams.cpp instead.
#include "auditqueue/poller_pace.h"

namespace qorlog {

bool PollerFetch(CLogTypeWatcher& watcher, const platform::WideString& type,
                 CAuditRecordSink& sink) {
  return FetchQueuedRecords(watcher, type, sink);
}

bool PollerPause(CLogTypeWatcher& watcher, uint32_t milliseconds) {
  return watcher.WaitForStop(milliseconds);
}

}  // namespace qorlog
