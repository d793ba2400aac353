// How the poller thread fetches a type's records and pauses between them. Declared here and
// defined twice, the one chosen at link time: poller_pace.cpp for the module (the queue store and
// the stop event), poller_seams.cpp for test programs (replacements a test may set, else the
// same defaults). Poller thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "auditqueue/log_type_watcher.h"
#include "platform/utf.h"
#include "store/audit_translate_db.h"

namespace qorlog {

// Hands `sink` the records queued for `type`, each right after its row left the queue. False
// when the fetch ended on a database failure: the file refuses work for now.
bool PollerFetch(CLogTypeWatcher& watcher, const platform::WideString& type,
                 CAuditRecordSink& sink);
// Pauses about `milliseconds`, ending early on the stop; false when the poller is to stop.
bool PollerPause(CLogTypeWatcher& watcher, uint32_t milliseconds);

// The default fetch, for both definitions above (poller_store.cpp): the module's one queue store,
// made on first use and kept for the life of the module, with the watcher's keep-polling flag as
// the stop token of the fetch; for the pause, CLogTypeWatcher::WaitForStop.
bool FetchQueuedRecords(CLogTypeWatcher& watcher, const platform::WideString& type,
                        CAuditRecordSink& sink);
// Frees the module's queue store, at the library's unloading once no poller thread is left.
void ReleaseQueueStore();

}  // namespace qorlog
