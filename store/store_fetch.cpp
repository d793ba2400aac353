#include "store/store_fetch.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/debug_line.h"
#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_query.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_stop.h"
#include "store/store_report.h"
#include "store/store_sql.h"
#include "store/store_text.h"

namespace qorlog {

namespace storefetch {
namespace {

using platform::WideString;
using storereport::FirstReport;
using storereport::Hash;
using storereport::kHashSeed;
using storereport::MessageOf;
using storereport::ReportTable;
using storetext::GuidLiteral;
using storetext::ToWide;
using storetext::WithGuid;
using storetext::WithLiteral;
using namespace storesql;

constexpr size_t kRowsPerFetch = 50;
// The fetch's own lines, for rows it passes over.
constexpr char kTooLarge[] = QOR_QUEUE_TABLE
    ": a row of type '%s' passed over, its Guid and Content of %llu bytes exceed "
    "the %llu bytes one fetch may hold";
constexpr char kNotLoaded[] =
    QOR_QUEUE_TABLE ": a row of type '%s' passed over, it could not be loaded: %s";
constexpr char kNotConverted[] =
    QOR_QUEUE_TABLE ": a row of type '%s' left in the table, its Content has no UTF-16 form";
constexpr char kNoGuid[] = QOR_QUEUE_TABLE
    ": a row of type '%s' left in the table, its Guid (NULL, BLOB, REAL or a text "
    "with a zero byte) names no row a deletion could match in a table without rowids";

bool IsNoSuchTable(const char* errorText) {
  return std::strncmp(errorText, "no such table", 13) == 0;
}

// A value SQLite could not load for want of memory, or larger than it loads at all.
bool IsTooLargeToLoad(const CSqliteException& failure) {
  return failure.Code() == SQLITE_NOMEM || failure.Code() == SQLITE_TOOBIG;
}

// One fetch: the rows of one type, deleted and delivered one at a time.
class Fetch {
 public:
  Fetch(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, const platform::StopToken* stop,
        std::string type, CAuditRecordSink& sink)
      : store_(store), policy_(policy), stop_(stop), type_(std::move(type)), sink_(sink) {}

  void Run() {
    std::vector<Candidate> rows;
    rows.reserve(kRowsPerFetch);
    {
      CSqliteDB db(policy_, stop_);
      try {
        Open(db, store_);
        if (!HasRowIds(db)) {
          db.CloseDatabase();
          LiteralRoad();
          return;
        }
        ReadRowIds(db, rows);
      } catch (const CSqliteException& failure) {
        Failed(failure);
      } catch (...) {
      }
    }
    // The rows read before a failure are still taken, one by one.
    TakeRows(rows);
  }

 private:
  struct Candidate {
    int64_t rowid;
    CSqliteValue guid;
  };
  enum class Taken { kDelivered, kGone, kPassedOver, kFailed };

  size_t Bound() const {
    return store_.fetchByteBound != 0 ? store_.fetchByteBound
                                      : CAuditTranslateDb::kDefaultFetchByteBound;
  }

  // A failure ends the fetch: one line, unless the stop was asked (or a line was written).
  void Failed(const CSqliteException& failure) {
    if (StopRequested(stop_) || store_.fetchFailed) return;
    store_.fetchFailed = true;
    ReportTable(failure);
  }

  // Hands the record on; false when the sink let an exception out (the fetch ends).
  bool Deliver(const WideString& content) {
    try {
      sink_.Deliver(content.c_str());
      return true;
    } catch (...) {
      return false;
    }
  }

  template <typename... Values>
  void ReportOnce(uint64_t key, const char* format, Values... values) {
    if (FirstReport(store_, key)) {
      platform::DebugLineA(platform::kWholeLine, format, type_.c_str(), values...);
    }
  }
  uint64_t RowKey(char cause, int64_t rowid, uint64_t bytes) const {
    uint64_t key = Hash(kHashSeed, &cause, 1);
    key = Hash(key, &rowid, sizeof rowid);
    return Hash(key, &bytes, sizeof bytes);
  }

  // Whether the table has rowids (a view or a WITHOUT ROWID table has none). A missing table
  // counts as one: its select says so.
  static bool HasRowIds(CSqliteDB& db) {
    CSqliteStatement kind(db, kTableKind);
    if (!kind.Step()) return true;
    const char* type = kind.ColumnText(0);
    return type != nullptr && std::strcmp(type, "table") == 0 && kind.ColumnInt64(1) == 0;
  }

  // The size of a value as stored, from the type typeof() gave: texts and BLOBs from the row's
  // header, without loading them.
  static uint64_t SizeOf(CSqliteDB& db, const char* column, const char* type, int64_t rowid) {
    if (type == nullptr || std::strcmp(type, "null") == 0) return 0;
    if (std::strcmp(type, "text") != 0 && std::strcmp(type, "blob") != 0) return 8;
    return static_cast<uint64_t>(db.BlobBytes(contract::kQueueTable, column, rowid));
  }

  // Reads the rows to take: up to 50 within the byte bound, their rowids and Guids.
  void ReadRowIds(CSqliteDB& db, std::vector<Candidate>& rows) {
    std::unique_ptr<CSqliteStatement> select;
    try {
      select.reset(new CSqliteStatement(db, kSelectRowIds));
    } catch (const CSqliteException&) {
      // The file was deleted, replaced, or the table never made: the next fetch tests and
      // creates it again, and says so if that fails.
      if (!IsNoSuchTable(db.ErrorText())) throw;
      store_.tableCheckDue = true;
      return;
    }
    select->BindText(1, type_);
    CSqliteStatement guidOf(db, kSelectGuid);
    uint64_t held = 0;
    while (rows.size() < kRowsPerFetch && select->Step()) {
      const int64_t rowid = select->ColumnInt64(0);
      const uint64_t bytes = SizeOf(db, "Guid", select->ColumnText(1), rowid) +
                             SizeOf(db, "Content", select->ColumnText(2), rowid);
      if (bytes > Bound()) {
        ReportOnce(RowKey('b', rowid, bytes), kTooLarge, static_cast<unsigned long long>(bytes),
                   static_cast<unsigned long long>(Bound()));
        continue;
      }
      if (held + bytes > Bound()) break;
      try {
        guidOf.BindInt64(1, rowid);
        if (guidOf.Step()) rows.push_back({rowid, guidOf.ColumnValue(0)});
        guidOf.Reset();
      } catch (const CSqliteException& failure) {
        if (!IsTooLargeToLoad(failure)) throw;
        ReportOnce(RowKey('m', rowid, bytes), kNotLoaded, MessageOf(failure));
        guidOf.Reset();
        continue;
      }
      held += bytes;
    }
  }

  // Deletes one row read, if it is still there as read, and gives its Content.
  Taken TakeRow(const Candidate& row, WideString& content) {
    CSqliteDB db(policy_, stop_);
    try {
      Open(db, store_);
      db.ExecuteStatement("begin immediate");
      std::string narrow;
      bool found = false;
      {
        CSqliteStatement deletion(db, kDeleteRow);
        deletion.BindInt64(1, row.rowid);
        deletion.BindValue(2, row.guid);
        deletion.BindText(3, type_);
        if (deletion.Step()) {
          found = true;
          const char* text = deletion.ColumnText(0);
          narrow.assign(text != nullptr ? text : "");
          while (deletion.Step()) {
          }
        }
      }
      // Closing the connection without a commit rolls the deletion back.
      if (!found || db.Changes() != 1) return Taken::kGone;
      if (!ToWide(narrow.c_str(), content)) {
        ReportOnce(RowKey('c', row.rowid, narrow.size()), kNotConverted);
        return Taken::kPassedOver;
      }
      db.ExecuteStatement("commit");
      return Taken::kDelivered;
    } catch (const CSqliteException& failure) {
      if (IsTooLargeToLoad(failure) && !StopRequested(stop_)) {
        ReportOnce(RowKey('m', row.rowid, 0), kNotLoaded, MessageOf(failure));
        return Taken::kPassedOver;
      }
      Failed(failure);
    } catch (const std::bad_alloc&) {
      ReportOnce(RowKey('m', row.rowid, 0), kNotLoaded, "out of memory");
      return Taken::kPassedOver;
    } catch (...) {
    }
    return Taken::kFailed;
  }

  void TakeRows(const std::vector<Candidate>& rows) {
    WideString content;
    for (const Candidate& row : rows) {
      if (StopRequested(stop_)) return;
      const Taken taken = TakeRow(row, content);
      if (taken == Taken::kFailed) return;
      if (taken == Taken::kDelivered && !Deliver(content)) return;
    }
  }

  // A table without rowids: the rows are loaded as before, and each is deleted by its Guid and
  // its Type as literals.
  void LiteralRoad() {
    std::vector<GuidLiteral> guids;
    std::vector<WideString> contents;
    CSqliteDB db(policy_, stop_);
    try {
      Open(db, store_);
      CSqliteQuery query = db.RunQuery(WithLiteral(kSelectTypeHead, type_).c_str());
      uint64_t held = 0;
      while (!query.IsAtEnd() && guids.size() < kRowsPerFetch) {
        const bool number = query.ColumnIsInteger("Guid");
        const bool named = number || query.ColumnIsPlainText("Guid");
        const uint64_t bytes = static_cast<uint64_t>(query.ColumnBytes("Content")) +
                               static_cast<uint64_t>(query.ColumnBytes("Guid"));
        const uint64_t key = Hash(Hash(kHashSeed, type_.data(), type_.size()), &bytes, 8);
        if (!named) {
          ReportOnce(key, kNoGuid);
        } else if (bytes > Bound()) {
          ReportOnce(key, kTooLarge, static_cast<unsigned long long>(bytes),
                     static_cast<unsigned long long>(Bound()));
        } else if (held + bytes > Bound()) {
          break;
        } else {
          const char* content = query.ColumnText("Content");
          const char* guid = query.ColumnText("Guid");
          WideString wide;
          if (guid != nullptr && ToWide(content != nullptr ? content : "", wide)) {
            GuidLiteral literal{guid, number};
            contents.push_back(std::move(wide));
            guids.push_back(std::move(literal));
            held += bytes;
          }
        }
        query.Advance();
      }
    } catch (const CSqliteException& failure) {
      Failed(failure);
    } catch (...) {
    }
    db.CloseDatabase();
    for (size_t i = 0; i < guids.size(); ++i) {
      if (StopRequested(stop_)) return;
      CSqliteDB deleter(policy_, stop_);
      int32_t removed = 0;
      try {
        Open(deleter, store_);
        std::string sql = WithGuid(kDeleteGuidHead, guids[i]);
        removed =
            deleter.ExecuteStatement(WithLiteral((sql + " and Type=").c_str(), type_).c_str());
      } catch (const CSqliteException& failure) {
        Failed(failure);
        return;
      } catch (...) {
        return;
      }
      if (removed > 0 && !Deliver(contents[i])) return;
    }
  }

  CAuditTranslateDb& store_;
  const SqliteBusyPolicy& policy_;
  const platform::StopToken* const stop_;
  const std::string type_;
  CAuditRecordSink& sink_;
};

}  // namespace

// Every connection of the store opens the file here.
void Open(CSqliteDB& db, const CAuditTranslateDb& store) { db.OpenDatabase(store.databasePath); }

void Run(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, const platform::StopToken* stop,
         std::string type, CAuditRecordSink& sink) {
  Fetch(store, policy, stop, std::move(type), sink).Run();
}

}  // namespace storefetch

}  // namespace qorlog
