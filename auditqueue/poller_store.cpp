// The poller's default fetch: the module's one queue store.
#include "auditqueue/audit_translate_db.h"
#include "auditqueue/poller.h"
#include "platform/kernel.h"
#include "sqlite/sqlite_busy_wait.h"

namespace {

// Made zero-filled on the first fetch and kept for the life of the module (it outlives every stop
// and start). Poller thread only.
CAuditTranslateDb* g_store = nullptr;

// How the store's connections wait for a locked file: the usual 60000 ms, but given up as soon as
// the poller is told to stop. Poller thread only; pointed at the current watcher before each
// fetch.
SqliteBusyPolicy g_busyPolicy;

}  // namespace

void FetchQueuedRecords(CLogTypeWatcher& watcher, const platform::WideString& type,
                        std::vector<platform::WideString>& contents) {
  if (g_store == nullptr) {
    g_store = new CAuditTranslateDb();  // value-initialised: empty path, default busy policy
    platform::KeepForProcessLife(g_store);
  }
  g_busyPolicy.keepWaiting = &watcher.running;
  g_store->busyPolicy = &g_busyPolicy;
  g_store->FetchByType(type.c_str(), contents);
}
