#include "store/store_fetch.h"

#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_stop.h"
#include "sqlite/sqlite_value_size.h"
#include "store/store_guid_fetch.h"
#include "store/store_report.h"
#include "store/store_sql.h"
#include "store/store_table.h"
#include "store/store_take.h"

namespace qorlog {

namespace storefetch {
namespace {

using storereport::Hash;
using storereport::kHashSeed;

constexpr char kReadOnly[] =
    "the queue file may not be written by this process: nothing is read, its rows stay queued";

// The rows of one type, named by row id: read with their sizes, then deleted and delivered one at
// a time.
class RowIdTaker final : RowTaker {
 public:
  RowIdTaker(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
             const FetchedType& type, CAuditRecordSink& sink, const char* rowId)
      : RowTaker(store, db, stop, type, sink), rowId_(rowId) {}

  using RowTaker::Run;

 private:
  static uint64_t RowKey(int64_t rowid, uint64_t bytes) {
    return Hash(Hash(kHashSeed, &rowid, sizeof rowid), &bytes, sizeof bytes);
  }

  // The size of a value as stored, from the type typeof() gave: texts and BLOBs from the row's
  // header, without loading them.
  static uint64_t SizeOf(CSqliteValueSize& size, const char* type, int64_t rowid) {
    if (type == nullptr || std::strcmp(type, "null") == 0) return 0;
    if (std::strcmp(type, "text") != 0 && std::strcmp(type, "blob") != 0) return 8;
    return static_cast<uint64_t>(size.Bytes(rowid));
  }

  // Reads the rows to take: up to 50 within the byte bound, their row ids and Guids.
  void Read(std::vector<Candidate>& rows) override {
    CSqliteStatement select(db_, storesql::SelectRowIds(rowId_).c_str());
    select.BindText(1, type_);
    CSqliteStatement guidOf(db_, storesql::SelectGuid(rowId_).c_str());
    CSqliteValueSize guidSize(db_, contract::kQueueTable, "Guid");
    CSqliteValueSize contentSize(db_, contract::kQueueTable, "Content");
    uint64_t held = 0;
    while (rows.size() < kRowsPerFetch && select.Step()) {
      const int64_t rowid = select.ColumnInt64(0);
      const char* typeType = select.ColumnText(3);
      if (typeType == nullptr || std::strcmp(typeType, "text") != 0) {
        ReportOnce(Hash(RowKey(rowid, 0), "t", 1), kTypeNotText);
        continue;
      }
      const uint64_t bytes = SizeOf(guidSize, select.ColumnText(1), rowid) +
                             SizeOf(contentSize, select.ColumnText(2), rowid);
      if (bytes > Bound()) {
        ReportOnce(Hash(RowKey(rowid, bytes), "b", 1), kTooLarge,
                   static_cast<unsigned long long>(bytes),
                   static_cast<unsigned long long>(Bound()));
        continue;
      }
      if (held + bytes > Bound()) break;
      try {
        guidOf.Reset();
        guidOf.BindInt64(1, rowid);
        if (guidOf.Step()) rows.push_back({rowid, guidOf.ColumnValue(0), RowKey(rowid, 0)});
      } catch (const CSqliteException& failure) {
        if (failure.Code() != SQLITE_NOMEM && failure.Code() != SQLITE_TOOBIG) throw;
        ReportOnce(Hash(RowKey(rowid, bytes), "m", 1), kNotLoaded, storereport::MessageOf(failure));
        continue;
      }
      held += bytes;
    }
  }

  void Prepare() override {
    deletion_.reset(new CSqliteStatement(db_, storesql::DeleteRow(rowId_).c_str()));
  }

  void Bind(const Candidate& row) override {
    deletion_->BindInt64(1, row.rowid);
    deletion_->BindValue(2, row.guid);
    deletion_->BindText(3, type_);
  }

  // A deletion by row id removes one row or none; when SQLite did not say it removed one, the
  // table is asked whether the row is still there.
  Left Counted(const Candidate& row, size_t deleted) override {
    if (deleted == 1 && db_.Changes() == 1) return Left::kNothing;
    CSqliteStatement left(db_, storesql::RowLeft(rowId_).c_str());
    left.BindInt64(1, row.rowid);
    return left.Step() ? Left::kKept : Left::kGone;
  }

  const char* const rowId_;
};

}  // namespace

void Open(CSqliteDB& db, const CAuditTranslateDb& store) {
  db.OpenDatabase(store.databasePath);
  if (db.IsReadOnly()) throw CSqliteException(SQLITE_READONLY, kReadOnly);
}

void Run(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, const platform::StopToken* stop,
         const FetchedType& type, CAuditRecordSink& sink) {
  CSqliteDB db(policy, stop);
  storetable::Shape shape{};
  try {
    Open(db, store);
    shape = storetable::ReadShape(db, store);
    if (!shape.present) {
      // The file was deleted, replaced, or the table dropped: the next fetch tests and creates
      // it again, and says so if that fails.
      store.tableCheckDue = true;
      return;
    }
    if (shape.rowId == nullptr) {
      RunByGuid(store, db, stop, type, sink);
    } else {
      RowIdTaker(store, db, stop, type, sink, shape.rowId).Run();
    }
  } catch (const CSqliteException& failure) {
    storetable::Forget(store);
    if (StopRequested(stop) || store.fetchFailed) return;
    store.fetchFailed = true;
    storereport::ReportTable(failure);
  }
}

}  // namespace storefetch

}  // namespace qorlog
