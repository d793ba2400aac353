// The poller's default fetch: the module's one queue store.
#include "auditqueue/poller_pace.h"
#include "platform/single_instance.h"
#include "store/audit_translate_db.h"

namespace qorlog {

namespace {

// Made zero-filled on the first fetch and kept until the library is unloaded (it outlives every
// stop and start). Used on the poller thread only.
platform::SingleInstance<CAuditTranslateDb> g_store;

}  // namespace

bool FetchQueuedRecords(CLogTypeWatcher& watcher, const platform::WideString& type,
                        CAuditRecordSink& sink) {
  // The watcher's keep-polling flag is the fetch's stop token: StopPoller ends its busy waits and
  // statements, and its deletions.
  CAuditTranslateDb* store = g_store.Get();
  store->FetchByType(type.c_str(), sink, watcher.KeepPollingFlag());
  return !store->fetchFailed;
}

void ReleaseQueueStore() { g_store.Release(); }

}  // namespace qorlog
