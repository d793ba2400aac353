#include "store/store_fetch.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <new>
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

using platform::WideString;
using storereport::Hash;
using storereport::kHashSeed;

constexpr char kReadOnly[] =
    "the queue file may not be written by this process: nothing is read, its rows stay queued";

// The rows of one type, named by row id: read with their sizes, then deleted and delivered one at
// a time.
class RowIdTaker final : RowTaker {
 public:
  RowIdTaker(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
             const std::string& type, CAuditRecordSink& sink, const char* rowId)
      : RowTaker(store, db, stop, type, sink), rowId_(rowId) {}

  void Run() {
    std::vector<Candidate> rows;
    rows.reserve(kRowsPerFetch);
    try {
      ReadRowIds(rows);
    } catch (const CSqliteException& failure) {
      // The rows read before a failure are still taken, one by one.
      Failed(failure);
    }
    if (rows.empty()) return;
    try {
      deletion_.reset(new CSqliteStatement(db_, storesql::DeleteRow(rowId_).c_str()));
    } catch (const CSqliteException& failure) {
      RefuseOrFail(failure);
      return;
    }
    TakeRows(rows);
  }

 private:
  struct Candidate {
    int64_t rowid;
    CSqliteValue guid;
  };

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
  void ReadRowIds(std::vector<Candidate>& rows) {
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
        if (guidOf.Step()) rows.push_back({rowid, guidOf.ColumnValue(0)});
      } catch (const CSqliteException& failure) {
        if (failure.Code() != SQLITE_NOMEM && failure.Code() != SQLITE_TOOBIG) throw;
        ReportOnce(Hash(RowKey(rowid, bytes), "m", 1), kNotLoaded, storereport::MessageOf(failure));
        continue;
      }
      held += bytes;
    }
  }

  // Whether the row is still there after a deletion that did not say it removed it.
  bool StillThere(int64_t rowid) {
    CSqliteStatement left(db_, storesql::RowLeft(rowId_).c_str());
    left.BindInt64(1, rowid);
    return left.Step();
  }

  // Deletes one row read, if it is still there as read, and gives its record.
  Taken TakeRow(const Candidate& row, WideString& record) {
    const uint64_t key = RowKey(row.rowid, 0);
    try {
      Begin();
    } catch (const CSqliteException& failure) {
      RollBack();
      Failed(failure);
      return Taken::kEnded;
    }
    try {
      std::string content;
      bool found = false;
      try {
        deletion_->Reset();
        deletion_->BindInt64(1, row.rowid);
        deletion_->BindValue(2, row.guid);
        deletion_->BindText(3, type_);
        if (deletion_->Step()) {
          found = true;
          const char* text = deletion_->ColumnText(0);
          if (text != nullptr) content.assign(text, static_cast<size_t>(deletion_->ColumnBytes(0)));
          while (deletion_->Step()) {
          }
        }
        deletion_->Reset();
      } catch (const CSqliteException& failure) {
        deletion_->Reset();
        RollBack();
        return Judge(failure, key, row.guid);
      }
      // A deletion counts by what left the table.
      if (!found || db_.Changes() != 1) {
        const bool left = StillThere(row.rowid);
        RollBack();
        if (!left) return Taken::kGone;
        Refuse();
        return Taken::kEnded;
      }
      if (!RecordOf(content.data(), content.size(), key, record)) {
        RollBack();
        return Taken::kPassedOver;
      }
      Commit();
      return Taken::kCommitted;
    } catch (const CSqliteException& failure) {
      RollBack();
      Failed(failure);
    } catch (const std::bad_alloc&) {
      RollBack();
      ReportOnce(Hash(key, "m", 1), kNotLoaded, "out of memory");
      return Taken::kPassedOver;
    }
    return Taken::kEnded;
  }

  void TakeRows(const std::vector<Candidate>& rows) {
    WideString record;
    for (const Candidate& row : rows) {
      if (StopAsked()) return;
      const Taken taken = TakeRow(row, record);
      if (taken == Taken::kEnded) return;
      if (taken == Taken::kCommitted && !HandOn(record)) return;
    }
  }

  const char* const rowId_;
  std::unique_ptr<CSqliteStatement> deletion_;  // prepared once rows are read
};

}  // namespace

void Open(CSqliteDB& db, const CAuditTranslateDb& store) {
  db.OpenDatabase(store.databasePath);
  if (db.IsReadOnly()) throw CSqliteException(SQLITE_READONLY, kReadOnly);
}

void Run(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, const platform::StopToken* stop,
         const std::string& type, CAuditRecordSink& sink) {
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
