// Which watched types have rows queued, for CAuditTranslateDb::FindQueuedTypes (after
// EnsureReady): on one connection, one query reads the values of Type queued, each once, by a
// walk of an index on Type where one serves (a seek a value) or by one scan of the table where
// none does (said once by a line, with what a pass then costs). Poller thread only, as the store.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/utf.h"
#include "sqlite/sqlite_busy_wait.h"
#include "store/audit_translate_db.h"

namespace qorlog {

namespace storequeued {

// Fills `queued` with the indexes into `watched` of the types with rows, ascending; false when
// the file refused the work (one line, store.fetchFailed set, unless the stop was asked). Lets
// only std::bad_alloc out.
bool Find(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, const platform::StopToken* stop,
          const std::vector<platform::WideString>& watched, std::vector<size_t>& queued);

}  // namespace storequeued

}  // namespace qorlog
