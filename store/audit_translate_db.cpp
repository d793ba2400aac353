#include "store/audit_translate_db.h"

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
    // No path, no file opened anywhere: the platform writes the one line saying why.
    if (!platform::FormQueueDatabasePath(store.databasePath)) {
      store.pathRefused = true;
      return 0;
    }
  } else if (!store.tableCheckDue) {
    return 1;
  }

  int32_t result = 1;
  bool present = false;
  CSqliteDB db(policy, stop);
  auto failed = [&](const CSqliteException& failure) {
    if (!StopRequested(stop)) ReportMaster(failure);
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
  if (!present && !StopRequested(stop)) {
    try {
      db.ExecuteStatement(contract::kQueueTableCreation);
      db.ExecuteStatement(contract::kQueueTypeIndexCreation);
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
  const SqliteBusyPolicy policy = PolicyOf(*this);
  if (EnsureReadyWith(*this, policy, stop) == 0) return false;
  std::string ansiType;
  try {
    if (type == nullptr || !ToAnsi(type, ansiType)) return true;
    storefetch::Run(*this, policy, stop, std::move(ansiType), sink);
  } catch (...) {
    // Out of memory before the first deletion: nothing was taken.
  }
  return true;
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
