#include "store/audit_translate_db.h"

#include <sqlite3.h>

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>

#include "contract/names.h"
#include "platform/queue_location.h"
#include "sqlite/sqlite_busy_wait.h"
#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_query.h"
#include "sqlite/sqlite_stop.h"
#include "store/store_fetch.h"
#include "store/store_queued.h"
#include "store/store_report.h"
#include "store/store_sql.h"
#include "store/store_text.h"

namespace qorlog {

static_assert(std::is_trivial<CAuditTranslateDb>::value &&
                  std::is_standard_layout<CAuditTranslateDb>::value,
              "the store is a plain structure, made zero-filled");
static_assert(sizeof CAuditTranslateDb::databasePath == platform::kQueuePathBytes,
              "the store holds the path the platform forms");

namespace {

using platform::WideString;
using storefetch::Open;
using storereport::ReportMaster;
using storereport::ReportTable;
using storetext::GuidLiteral;
using storetext::ToAnsi;
using storetext::WithGuid;

// How the store's connections wait for a locked file.
SqliteBusyPolicy PolicyOf(const CAuditTranslateDb& store) {
  return store.busyPolicy != nullptr ? *store.busyPolicy : SqliteBusyPolicy();
}

// EnsureReady, its connection waiting as `policy` says until `stop`. A stop asked during the test
// or the creation writes no line and leaves the test due.
int32_t EnsureReadyWith(CAuditTranslateDb& store, const SqliteBusyPolicy& policy,
                        const platform::StopToken* stop) {
  if (store.databasePath[0] == '\0') {
    if (store.pathRefused) return 0;  // said once already
    // No path, no file opened anywhere: the platform writes the one line saying why. Memory
    // wanting while the path is formed leaves it to be formed by the next call.
    bool formed = false;
    try {
      formed = platform::FormQueueDatabasePath(store.databasePath);
    } catch (...) {
      store.databasePath[0] = '\0';
      return 0;
    }
    if (!formed) {
      store.pathRefused = true;
      return 0;
    }
  } else if (!store.tableCheckDue) {
    return 1;
  }

  int32_t result = 1;
  bool present = false;
  // The file may not be written, or stays locked past the busy time-out: no creation is tried,
  // so a pass costs one line and one time-out.
  bool refused = false;
  CSqliteDB db(policy, stop);
  auto failed = [&](const CSqliteException& failure) {
    if (!StopRequested(stop)) ReportMaster(failure);
    const int32_t code = failure.Code() & 0xff;
    if (code == SQLITE_READONLY || code == SQLITE_BUSY || code == SQLITE_LOCKED) refused = true;
    result = 0;
  };
  try {
    Open(db, store);
    CSqliteQuery query = db.RunQuery(storesql::kFindTable);
    present = !query.IsAtEnd();
  } catch (const CSqliteException& failure) {
    failed(failure);
  } catch (...) {
  }
  if (!present && StopRequested(stop)) result = 0;
  if (!present && !refused && !StopRequested(stop)) {
    try {
      db.ExecuteStatement(contract::kQueueTableCreation);
      db.ExecuteStatement(contract::kQueueTypeIndexCreation);
      store.tableRefused = false;  // a table of the module's own
    } catch (const CSqliteException& failure) {
      failed(failure);
    } catch (...) {
    }
  }
  db.CloseDatabase();
  // A check made because a select found no table is made again until it succeeds; one that a
  // stop cut short is made again by the next fetch.
  if (result == 0 && StopRequested(stop)) {
    store.tableCheckDue = true;
    return 0;
  }
  if (result == 1) store.tableCheckDue = false;
  return result;
}

// Collects the records of a fetch into a list.
class ListSink final : public CAuditRecordSink {
 public:
  explicit ListSink(std::vector<WideString>& contents) : contents_(contents) {}
  void Deliver(const WCHAR* content) override { contents_.emplace_back(content); }

 private:
  std::vector<WideString>& contents_;
};

}  // namespace

int32_t CAuditTranslateDb::EnsureReady() {
  return EnsureReadyWith(*this, PolicyOf(*this), nullptr);
}

bool CAuditTranslateDb::FetchByType(const WCHAR* type, CAuditRecordSink& sink,
                                    const platform::StopToken* stop) {
  fetchFailed = false;
  if (StopRequested(stop)) return true;  // nothing opened, nothing touched
  const SqliteBusyPolicy policy = PolicyOf(*this);
  if (EnsureReadyWith(*this, policy, stop) == 0) {
    // The file refuses work: the rest of the pass would meet the same.
    fetchFailed = !StopRequested(stop);
    return false;
  }
  if (tableRefused) {
    fetchFailed = true;
    return true;
  }
  try {
    storefetch::FetchedType fetched{type, {}};
    if (type == nullptr || !ToAnsi(type, fetched.ansi)) return true;
    storefetch::Run(*this, policy, stop, fetched, sink);
  } catch (...) {
    // Out of memory before the first deletion: nothing was taken.
  }
  return true;
}

bool CAuditTranslateDb::FindQueuedTypes(const std::vector<WideString>& watched,
                                        std::vector<size_t>& queued,
                                        const platform::StopToken* stop) {
  queued.clear();
  fetchFailed = false;
  if (StopRequested(stop)) return true;
  const SqliteBusyPolicy policy = PolicyOf(*this);
  if (EnsureReadyWith(*this, policy, stop) == 0) return StopRequested(stop);
  if (tableRefused) return false;
  try {
    if (storequeued::Find(*this, policy, stop, watched, queued)) return true;
  } catch (...) {
    // Out of memory: nothing is known of this pass.
  }
  queued.clear();
  return StopRequested(stop);
}

bool CAuditTranslateDb::FetchByType(const WCHAR* type, std::vector<WideString>& contents,
                                    const platform::StopToken* stop) {
  contents.clear();
  ListSink sink(contents);
  return FetchByType(type, sink, stop);
}

int32_t CAuditTranslateDb::DeleteByGuid(const WCHAR* guid) {
  if (EnsureReady() == 0) return -1;
  std::string ansiGuid;
  if (guid == nullptr || !ToAnsi(guid, ansiGuid)) return -1;
  const SqliteBusyPolicy policy = PolicyOf(*this);
  int32_t result = -1;
  CSqliteDB db(policy);
  try {
    Open(db, *this);
    db.ExecuteStatement(WithGuid(storesql::kDeleteGuidHead, GuidLiteral{ansiGuid, false}).c_str());
    result = 0;
  } catch (const CSqliteException& failure) {
    ReportTable(failure);
  } catch (...) {
  }
  return result;
}

}  // namespace qorlog
