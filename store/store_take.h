// What both ways of draining a type share (store_fetch.cpp by row id, store_guid_fetch.cpp by
// Guid): the fetch's one connection and its transaction statements, the bound on the bytes it
// holds, the taking of each row read (its deletion stepped, what is left looked at, its Content
// converted, the commit or the rollback), the judgement of a failure, the lines for rows passed
// over, and the hand-over of a record. Each row leaves in a transaction of its own, committed
// before its record is handed on, so at most one record is in flight. Poller thread only, as the
// store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/debug_line.h"
#include "platform/utf.h"
#include "sqlite/sqlite_statement.h"
#include "store/audit_translate_db.h"
#include "store/store_fetch.h"
#include "store/store_report.h"

namespace qorlog {

class CSqliteDB;
class CSqliteException;

namespace storefetch {

inline constexpr size_t kRowsPerFetch = 50;

// What became of one row the fetch tried to take.
enum class Taken {
  kCommitted,   // deleted and committed: its record is handed on next
  kGone,        // no longer there (another consumer took it): nothing delivered
  kPassedOver,  // left in the table with a line (once), the fetch goes on
  kEnded,       // the fetch ends here (a failure of the file, a stop, a refused table)
};

// One row read to be taken (for the Guid road, the rows of one Guid and the type): what names
// it, and the key of its lines.
struct Candidate {
  int64_t rowid;  // 0 where rows have no row id
  CSqliteValue guid;
  uint64_t key;
};

// The taking of the rows read, one transaction each: begun, the row's deletion stepped, what is
// left looked at, its Content converted, committed, and its record handed on. A taker says how a
// row is read, named, deleted and counted.
class RowTaker {
 public:
  // Reads the rows of the type, prepares the deletion and takes them until the fetch ends.
  void Run();

 protected:
  // What the deletion of a row left in the table.
  enum class Left {
    kNothing,  // the row as read left it: the deletion counts
    kGone,     // nothing was there to delete (another consumer took it)
    kKept,     // the row is still there: the table refuses its deletions
  };

  RowTaker(CAuditTranslateDb& store, CSqliteDB& db, const platform::StopToken* stop,
           const FetchedType& type, CAuditRecordSink& sink);
  ~RowTaker() = default;

  // Reads up to kRowsPerFetch rows within the byte bound; may raise after some are read.
  virtual void Read(std::vector<Candidate>& rows) = 0;
  // Prepares deletion_ (and whatever else the counting needs).
  virtual void Prepare() = 0;
  // Binds what names `row` to deletion_.
  virtual void Bind(const Candidate& row) = 0;
  // What is left once `deleted` rows came back from the deletion of `row`.
  virtual Left Counted(const Candidate& row, size_t deleted) = 0;

  size_t Bound() const;
  bool StopAsked() const;
  // A failure of the file ends the fetch: one line, unless the stop was asked (or a line was
  // written already in this fetch).
  void Failed(const CSqliteException& failure);

  // A line about a row of the type (its format takes the type first), once for `key`.
  template <typename... Values>
  void ReportOnce(uint64_t key, const char* format, Values... values) {
    if (storereport::FirstReport(store_, key)) {
      platform::DebugLineA(platform::kWholeLine, format, ShownType(), values...);
    }
  }
  // The type as a line names it: from its wide form, the characters the ANSI code page lacks
  // written as \uXXXX (its ANSI form would hold '?' in their place); the ANSI form when no
  // memory can be had. Formed at the first line of the fetch.
  const char* ShownType() noexcept;

  CAuditTranslateDb& store_;
  CSqliteDB& db_;
  const platform::StopToken* const stop_;
  const std::string& type_;                     // the ANSI form, as rows hold it
  std::unique_ptr<CSqliteStatement> deletion_;  // prepared once rows are read

 private:
  // The deletions of this table remove nothing (a view or a trigger keeps the rows): one line,
  // once, and the store touches the table no further.
  void Refuse();
  // A deletion that cannot be prepared: refused when the schema itself forbids it (SQLite's
  // plain error, such as a view without an INSTEAD OF DELETE trigger, or a trigger naming what
  // is not there), a failure of the file otherwise.
  void RefuseOrFail(const CSqliteException& failure);

  // Deletes `row` in a transaction of its own and gives its records, committed.
  Taken Take(const Candidate& row, std::vector<platform::WideString>& records);
  // The part of Take inside the transaction; raises what ends or passes over the row.
  Taken TakeInTransaction(const Candidate& row, std::vector<platform::WideString>& records);
  // Steps deletion_ for `row`, keeping each Content it returns.
  void StepDeletion(const Candidate& row, std::vector<std::string>& contents);

  void Begin();
  void Commit();
  // Rolls back the row's transaction if one is open; never raises.
  void RollBack() noexcept;

  // What a failure met while a row's deletion was stepped means for the fetch: a stop or a
  // failure of the file ends it; one that belongs to the row (a constraint, a trigger's error, a
  // mismatch, a value too large to load) passes the row over with one line naming its Guid.
  Taken Judge(const CSqliteException& failure, uint64_t key, const CSqliteValue& guid);
  // The record of a Content as deleted (`bytes` long): false, the row passed over with a line,
  // when it holds a zero byte (a zero-terminated record would end there) or has no UTF-16 form.
  bool RecordOf(const char* text, size_t bytes, uint64_t key, platform::WideString& record);
  // Hands the record on; false when the sink let an exception out (the fetch ends).
  bool HandOn(const platform::WideString& record);

  // Runs one of the transaction statements, prepared on first use (a fetch that finds no row
  // prepares none).
  void RunStatement(std::unique_ptr<CSqliteStatement>& statement, const char* sql);

  const WCHAR* const wideType_;
  std::string shownType_;
  CAuditRecordSink& sink_;
  std::unique_ptr<CSqliteStatement> begin_;
  std::unique_ptr<CSqliteStatement> commit_;
  std::unique_ptr<CSqliteStatement> rollback_;
};

// The fetch's lines for rows it passes over; each takes the type first.
extern const char kTooLarge[];
extern const char kNotLoaded[];
extern const char kTypeNotText[];

}  // namespace storefetch

}  // namespace qorlog
