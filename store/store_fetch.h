// One fetch of the audit queue store (CAuditTranslateDb::FetchByType, after EnsureReady), on one
// connection: the table's shape read, then the rows of one type read by row id and size, and
// deleted and handed to the sink one at a time (this file), or, where rows have no row id to
// name them, by Guid (store_guid_fetch.h); audit_translate_db.h tells the rules. Also how every
// store operation opens the file. Poller thread only, as the store.
#pragma once

#include <string>

#include "sqlite/sqlite_busy_wait.h"
#include "store/audit_translate_db.h"

namespace qorlog {

class CSqliteDB;

namespace storefetch {

// The type a fetch takes: as the caller named it, and its ANSI form, which the rows hold.
struct FetchedType {
  const WCHAR* wide;
  std::string ansi;
};

// Opens the store's file on `db`; raises SQLITE_READONLY, before anything is read, when the file
// may not be written by this process (reading it then could leave a WAL's files behind with the
// wrong rights, and no row could leave).
void Open(CSqliteDB& db, const CAuditTranslateDb& store);

// Fetches `type` into `sink`, the connection waiting as `policy` says until
// `stop` (null: none) is requested; sets store.fetchFailed when the fetch ended on a failure of
// the file. Lets only std::bad_alloc out, and that only before the first deletion.
void Run(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, const platform::StopToken* stop,
         const FetchedType& type, CAuditRecordSink& sink);

}  // namespace storefetch

}  // namespace qorlog
