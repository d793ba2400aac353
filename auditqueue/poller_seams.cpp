// The poller's pace for test programs: the seams a test sets, else the module's defaults.
#include "auditqueue/poller_seams.h"

#include "auditqueue/poller.h"
#include "auditqueue/poller_pace.h"

namespace qorlog {

namespace {
// Both functions below read this pointer on every call and choose member by member: with only
// fetch set, pauses still take the default path. Null, the initial value, gives the defaults for
// both.
const PollerSeams* g_seams = nullptr;
}  // namespace

// Stores the address without copying, so the caller's struct must outlive its use; null restores
// the defaults. The pointer is neither atomic nor locked, so it must not change while a poller
// thread may read it.
void SetPollerSeamsForTesting(const PollerSeams* seams) { g_seams = seams; }

bool PollerFetch(CLogTypeWatcher& watcher, const platform::WideString& type,
                 CAuditRecordSink& sink) {
  if (g_seams != nullptr && g_seams->fetch != nullptr) {
    return g_seams->fetch(g_seams->context, watcher, type, sink);
  }
  return FetchQueuedRecords(watcher, type, sink);
}

bool PollerPause(CLogTypeWatcher& watcher, uint32_t milliseconds) {
  if (g_seams != nullptr && g_seams->pause != nullptr) {
    return g_seams->pause(g_seams->context, watcher, milliseconds);
  }
  return watcher.WaitForStop(milliseconds);
}

void PollerTestAccess::SetRunning(CLogTypeWatcher& /*watcher*/, bool running) {
  CAuditPoller::Get().running.store(running);
}

uint32_t PollerTestAccess::PollLoop(CLogTypeWatcher& watcher) {
  return CAuditPoller::PollLoop(watcher);
}

}  // namespace qorlog
