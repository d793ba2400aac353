#include "store/store_guid_fetch.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_statement.h"
#include "store/store_report.h"
#include "store/store_sql.h"
#include "store/store_take.h"

namespace qorlog {

namespace storefetch {
namespace {

using platform::WideString;
using storereport::Hash;
using storereport::kHashSeed;

class GuidTaker final : RowTaker {
 public:
  GuidTaker(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
            const std::string& type, CAuditRecordSink& sink)
      : RowTaker(store, db, stop, type, sink) {}

  void Run() {
    std::vector<Candidate> rows;
    rows.reserve(kRowsPerFetch);
    try {
      ReadRows(rows);
    } catch (const CSqliteException& failure) {
      Failed(failure);
    }
    if (rows.empty()) return;
    try {
      deletion_.reset(new CSqliteStatement(db_, storesql::kDeleteByGuid));
      count_.reset(new CSqliteStatement(db_, storesql::kCountByGuid));
    } catch (const CSqliteException& failure) {
      RefuseOrFail(failure);
      return;
    }
    std::vector<WideString> records;
    for (const Candidate& row : rows) {
      if (StopAsked()) return;
      const Taken taken = TakeRows(row, records);
      if (taken == Taken::kEnded) return;
      if (taken != Taken::kCommitted) continue;
      for (const WideString& each : records) {
        if (!HandOn(each)) return;
      }
    }
  }

 private:
  struct Candidate {
    CSqliteValue guid;
    uint64_t key;
  };

  // A row's key for its lines: its type, Guid and size.
  uint64_t KeyOf(const CSqliteValue& guid, uint64_t bytes) const {
    const std::string shown = guid.Printable(4096);
    uint64_t key = Hash(kHashSeed, type_.data(), type_.size());
    key = Hash(key, shown.data(), shown.size());
    return Hash(key, &bytes, sizeof bytes);
  }

  void ReadRows(std::vector<Candidate>& rows) {
    CSqliteStatement select(db_, storesql::kSelectByType);
    select.BindText(1, type_);
    uint64_t held = 0;
    while (rows.size() < kRowsPerFetch && select.Step()) {
      CSqliteValue guid = select.ColumnValue(0);
      const char* typeType = select.ColumnText(1);
      const uint64_t bytes = static_cast<uint64_t>(select.ColumnBytes(0)) +
                             static_cast<uint64_t>(select.ColumnBytes(2));
      const uint64_t key = KeyOf(guid, bytes);
      if (typeType == nullptr || std::strcmp(typeType, "text") != 0) {
        ReportOnce(Hash(key, "t", 1), kTypeNotText);
      } else if (bytes > Bound()) {
        ReportOnce(Hash(key, "b", 1), kTooLarge, static_cast<unsigned long long>(bytes),
                   static_cast<unsigned long long>(Bound()));
      } else if (held + bytes > Bound()) {
        break;
      } else {
        rows.push_back({std::move(guid), key});
        held += bytes;
      }
    }
  }

  // How many rows of the Guid and the type are in the table.
  int64_t Left(const CSqliteValue& guid) {
    count_->Reset();
    count_->BindValue(1, guid);
    count_->BindText(2, type_);
    const int64_t left = count_->Step() ? count_->ColumnInt64(0) : 0;
    count_->Reset();
    return left;
  }

  // Deletes the rows of one Guid and the type, and gives their records.
  Taken TakeRows(const Candidate& row, std::vector<WideString>& records) {
    records.clear();
    try {
      Begin();
    } catch (const CSqliteException& failure) {
      RollBack();
      Failed(failure);
      return Taken::kEnded;
    }
    try {
      std::vector<std::string> contents;
      try {
        deletion_->Reset();
        deletion_->BindValue(1, row.guid);
        deletion_->BindText(2, type_);
        while (deletion_->Step()) {
          const char* text = deletion_->ColumnText(0);
          contents.emplace_back(
              text != nullptr ? text : "",
              text != nullptr ? static_cast<size_t>(deletion_->ColumnBytes(0)) : 0);
        }
        deletion_->Reset();
      } catch (const CSqliteException& failure) {
        deletion_->Reset();
        RollBack();
        return Judge(failure, row.key, row.guid);
      }
      // A deletion counts by what left the table: a view's trigger is not counted by SQLite.
      if (Left(row.guid) != 0) {
        RollBack();
        Refuse();
        return Taken::kEnded;
      }
      if (contents.empty()) {
        RollBack();
        return Taken::kGone;
      }
      for (const std::string& content : contents) {
        records.emplace_back();
        if (!RecordOf(content.data(), content.size(), row.key, records.back())) {
          RollBack();
          return Taken::kPassedOver;
        }
      }
      Commit();
      return Taken::kCommitted;
    } catch (const CSqliteException& failure) {
      RollBack();
      Failed(failure);
    } catch (const std::bad_alloc&) {
      RollBack();
      ReportOnce(Hash(row.key, "m", 1), kNotLoaded, "out of memory");
      return Taken::kPassedOver;
    }
    return Taken::kEnded;
  }

  // Prepared once rows are read.
  std::unique_ptr<CSqliteStatement> deletion_;
  std::unique_ptr<CSqliteStatement> count_;
};

}  // namespace

void RunByGuid(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
               const std::string& type, CAuditRecordSink& sink) {
  GuidTaker(store, db, stop, type, sink).Run();
}

}  // namespace storefetch

}  // namespace qorlog
