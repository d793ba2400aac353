// One fetch of the audit queue store (CAuditTranslateDb::FetchByType, after EnsureReady): the
// rows of one type read by rowid and size, then deleted and handed to the sink one at a time; a
// table without rowids drained by Guid and Type literals instead (audit_translate_db.h tells the
// rules). Also the two helpers every store operation shares. Poller thread only, as the store.
#pragma once

#include <string>

#include "sqlite/sqlite_busy_wait.h"
#include "store/audit_translate_db.h"

namespace qorlog {

class CSqliteDB;

namespace storefetch {

// Opens the store's file on `db`.
void Open(CSqliteDB& db, const CAuditTranslateDb& store);

// Fetches `type` (its ANSI form) into `sink`, connections waiting as `policy` says until `stop`
// (null: none) is requested; sets
// store.fetchFailed when the fetch ended on a database failure. Lets only std::bad_alloc out,
// and that only before the first deletion.
void Run(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, const platform::StopToken* stop,
         std::string type, CAuditRecordSink& sink);

}  // namespace storefetch

}  // namespace qorlog
