// The fetch of a type where rows have no row id to name them (a view, a table without row ids, or
// one whose every row-id name is a declared column): each row read is deleted by its Guid and its
// Type, bound as read, in a transaction that looks again at what is left, so a deletion counts by
// what left the table (a view's INSTEAD OF trigger included). Rows sharing a Guid and a Type leave
// together and are delivered together. Poller thread only, as the store.
#pragma once

#include <string>

#include "store/audit_translate_db.h"
#include "store/store_fetch.h"

namespace qorlog {

class CSqliteDB;

namespace storefetch {

// On the open connection `db`; lets only std::bad_alloc out, before the first deletion.
void RunByGuid(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
               const FetchedType& type, CAuditRecordSink& sink);

}  // namespace storefetch

}  // namespace qorlog
