#include "store/store_guid_fetch.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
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

using storereport::Hash;
using storereport::kHashSeed;

class GuidTaker final : RowTaker {
 public:
  GuidTaker(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
            const FetchedType& type, CAuditRecordSink& sink)
      : RowTaker(store, db, stop, type, sink) {}

  using RowTaker::Run;

 private:
  // A row's key for its lines: its type, Guid and size.
  uint64_t KeyOf(const CSqliteValue& guid, uint64_t bytes) const {
    const std::string shown = guid.Printable(4096);
    uint64_t key = Hash(kHashSeed, type_.data(), type_.size());
    key = Hash(key, shown.data(), shown.size());
    return Hash(key, &bytes, sizeof bytes);
  }

  void Read(std::vector<Candidate>& rows) override {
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
        rows.push_back({0, std::move(guid), key});
        held += bytes;
      }
    }
  }

  void Prepare() override {
    deletion_.reset(new CSqliteStatement(db_, storesql::kDeleteByGuid));
    count_.reset(new CSqliteStatement(db_, storesql::kCountByGuid));
  }

  void Bind(const Candidate& row) override {
    deletion_->BindValue(1, row.guid);
    deletion_->BindText(2, type_);
  }

  // Rows of the Guid and the type still in the table after their deletion: the table keeps them.
  Left Counted(const Candidate& row, size_t deleted) override {
    count_->Reset();
    count_->BindValue(1, row.guid);
    count_->BindText(2, type_);
    const int64_t left = count_->Step() ? count_->ColumnInt64(0) : 0;
    count_->Reset();
    if (left != 0) return Left::kKept;
    return deleted == 0 ? Left::kGone : Left::kNothing;
  }

  std::unique_ptr<CSqliteStatement> count_;  // prepared once rows are read
};

}  // namespace

void RunByGuid(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
               const FetchedType& type, CAuditRecordSink& sink) {
  GuidTaker(store, db, stop, type, sink).Run();
}

}  // namespace storefetch

}  // namespace qorlog
