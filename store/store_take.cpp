#include "store/store_take.h"

#include <sqlite3.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_stop.h"
#include "store/store_sql.h"
#include "store/store_table.h"
#include "store/store_text.h"

namespace qorlog {

namespace storefetch {

const char kTooLarge[] = QOR_QUEUE_TABLE
    ": a row of type '%s' passed over, its Guid and Content of %llu bytes exceed the %llu bytes "
    "one fetch may hold";
const char kNotLoaded[] =
    QOR_QUEUE_TABLE ": a row of type '%s' passed over, it could not be loaded: %s";
const char kTypeNotText[] = QOR_QUEUE_TABLE
    ": a row left in the table, its Type '%s' is stored as a BLOB, not as text, and types "
    "compare as texts";

namespace {

using platform::WideString;

constexpr char kCannotGo[] = QOR_QUEUE_TABLE
    ": a row of type '%s' with Guid '%s' left in the table, its deletion failed: %s";
constexpr char kZeroByte[] = QOR_QUEUE_TABLE
    ": a row of type '%s' left in the table, its Content holds a zero byte, where a record "
    "would end";
constexpr char kNotConverted[] =
    QOR_QUEUE_TABLE ": a row of type '%s' left in the table, its Content has no UTF-16 form";
constexpr char kRefused[] = QOR_QUEUE_TABLE
    ": a deletion removed no row (a view or a trigger keeps them): the queue's records stay "
    "queued, and the module reads the table no further until it is loaded again";
// How much of a Guid a line shows.
constexpr size_t kGuidShown = 128;

// Failures that belong to the row being deleted, not to the file: the row stays, the fetch goes
// on with the next.
bool BelongsToRow(int32_t code) {
  switch (code & 0xff) {
    case SQLITE_CONSTRAINT:  // a unique index or check, or a trigger's RAISE
    case SQLITE_MISMATCH:
    case SQLITE_ERROR:  // a trigger's statement that failed while the deletion ran
      return true;
    default:
      return false;
  }
}

// A value SQLite could not load for want of memory, or larger than it loads at all.
bool TooLargeToLoad(int32_t code) { return code == SQLITE_NOMEM || code == SQLITE_TOOBIG; }

}  // namespace

RowTaker::RowTaker(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
                   const FetchedType& type, CAuditRecordSink& sink)
    : store_(store), db_(db), stop_(stop), type_(type.ansi), wideType_(type.wide), sink_(sink) {}

const char* RowTaker::ShownType() noexcept {
  if (shownType_.empty()) {
    try {
      if (!storetext::ToAnsi(platform::AnsiVisible(wideType_).c_str(), shownType_)) {
        shownType_.clear();
      }
    } catch (const std::bad_alloc&) {
      shownType_.clear();
    }
  }
  return shownType_.empty() ? type_.c_str() : shownType_.c_str();
}

size_t RowTaker::Bound() const {
  return store_.fetchByteBound != 0 ? store_.fetchByteBound
                                    : CAuditTranslateDb::kDefaultFetchByteBound;
}

bool RowTaker::StopAsked() const { return StopRequested(stop_); }

void RowTaker::Failed(const CSqliteException& failure) {
  storetable::Forget(store_);
  if (StopAsked() || store_.fetchFailed) return;
  store_.fetchFailed = true;
  storereport::ReportTable(failure);
}

void RowTaker::Refuse() {
  if (!store_.tableRefused) platform::DebugLineA(platform::kWholeLine, kRefused);
  store_.tableRefused = true;
  store_.fetchFailed = true;
}

void RowTaker::RefuseOrFail(const CSqliteException& failure) {
  if ((failure.Code() & 0xff) == SQLITE_ERROR && !StopAsked()) {
    Refuse();
  } else {
    Failed(failure);
  }
}

void RowTaker::RunStatement(std::unique_ptr<CSqliteStatement>& statement, const char* sql) {
  if (statement == nullptr) statement.reset(new CSqliteStatement(db_, sql));
  statement->Reset();
  statement->Step();
}

void RowTaker::Begin() { RunStatement(begin_, storesql::kBegin); }

void RowTaker::Commit() { RunStatement(commit_, storesql::kCommit); }

void RowTaker::RollBack() noexcept {
  if (!db_.InTransaction()) return;
  try {
    RunStatement(rollback_, storesql::kRollback);
  } catch (...) {
    // Closing the connection rolls it back.
  }
}

Taken RowTaker::Judge(const CSqliteException& failure, uint64_t key, const CSqliteValue& guid) {
  if (StopAsked()) return Taken::kEnded;
  if (TooLargeToLoad(failure.Code())) {
    ReportOnce(storereport::Hash(key, "m", 1), kNotLoaded, storereport::MessageOf(failure));
    return Taken::kPassedOver;
  }
  if (BelongsToRow(failure.Code())) {
    if (storereport::FirstReport(store_, storereport::Hash(key, "d", 1))) {
      platform::DebugLineA(platform::kWholeLine, kCannotGo, ShownType(),
                           guid.Printable(kGuidShown).c_str(), storereport::MessageOf(failure));
    }
    return Taken::kPassedOver;
  }
  Failed(failure);
  return Taken::kEnded;
}

void RowTaker::Run() {
  std::vector<Candidate> rows;
  rows.reserve(kRowsPerFetch);
  try {
    Read(rows);
  } catch (const CSqliteException& failure) {
    // The rows read before a failure are still taken, one by one.
    Failed(failure);
  }
  if (rows.empty()) return;
  try {
    Prepare();
  } catch (const CSqliteException& failure) {
    RefuseOrFail(failure);
    return;
  }
  std::vector<WideString> records;
  for (const Candidate& row : rows) {
    if (StopAsked()) return;
    const Taken taken = Take(row, records);
    if (taken == Taken::kEnded) return;
    if (taken != Taken::kCommitted) continue;
    for (const WideString& record : records) {
      if (!HandOn(record)) return;
    }
  }
}

Taken RowTaker::Take(const Candidate& row, std::vector<WideString>& records) {
  try {
    Begin();
  } catch (const CSqliteException& failure) {
    RollBack();
    Failed(failure);
    return Taken::kEnded;
  }
  try {
    return TakeInTransaction(row, records);
  } catch (const CSqliteException& failure) {
    RollBack();
    Failed(failure);
    return Taken::kEnded;
  } catch (const std::bad_alloc&) {
    RollBack();
    ReportOnce(storereport::Hash(row.key, "m", 1), kNotLoaded, "out of memory");
    return Taken::kPassedOver;
  }
}

Taken RowTaker::TakeInTransaction(const Candidate& row, std::vector<WideString>& records) {
  std::vector<std::string> contents;
  try {
    StepDeletion(row, contents);
  } catch (const CSqliteException& failure) {
    deletion_->Reset();
    RollBack();
    return Judge(failure, row.key, row.guid);
  }
  // A deletion counts by what left the table: a view's trigger is not counted by SQLite.
  switch (Counted(row, contents.size())) {
    case Left::kNothing:
      break;
    case Left::kGone:
      RollBack();
      return Taken::kGone;
    case Left::kKept:
      RollBack();
      Refuse();
      return Taken::kEnded;
  }
  records.resize(contents.size());
  for (size_t i = 0; i < contents.size(); ++i) {
    if (!RecordOf(contents[i].data(), contents[i].size(), row.key, records[i])) {
      RollBack();
      return Taken::kPassedOver;
    }
  }
  Commit();
  return Taken::kCommitted;
}

void RowTaker::StepDeletion(const Candidate& row, std::vector<std::string>& contents) {
  deletion_->Reset();
  Bind(row);
  while (deletion_->Step()) {
    const char* text = deletion_->ColumnText(0);
    if (text == nullptr) {
      contents.emplace_back();
    } else {
      contents.emplace_back(text, static_cast<size_t>(deletion_->ColumnBytes(0)));
    }
  }
  deletion_->Reset();
}

bool RowTaker::RecordOf(const char* text, size_t bytes, uint64_t key,
                        platform::WideString& record) {
  if (text == nullptr) text = "";
  if (std::memchr(text, '\0', bytes) != nullptr) {
    ReportOnce(storereport::Hash(key, "z", 1), kZeroByte);
    return false;
  }
  if (!storetext::ToWide(text, record)) {
    ReportOnce(storereport::Hash(key, "c", 1), kNotConverted);
    return false;
  }
  return true;
}

bool RowTaker::HandOn(const platform::WideString& record) {
  try {
    sink_.Deliver(record.c_str());
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace storefetch

}  // namespace qorlog
