// CAuditTranslateDb: the audit queue store, the module's only access to "AuditTranslate.db".
//
// Other components insert audit records as rows (Guid, Type, Content) of the queue table
// (contract/names.h); the store finds the file where store/queue_path.h says, creates the
// table with an index on Type when it is missing, and hands the records of one type, up to 50 per
// FetchByType, to a sink, one at a time: each row is deleted and committed, then its record
// delivered, then the next row deleted. Each operation works on one connection of its own;
// nothing lives between calls. No operation lets an exception out: results report failure.
//
// The file: one the process may not write (sqlite3_db_readonly right after the open) is left as
// it is, nothing read (so no WAL file is made with the module's rights): the operation ends with
// one line. A failed table test or creation ends the fetch like a failed fetch, so the poller
// leaves its pass (one line, one busy time-out a pass).
//
// Which row leaves the queue: a fetch reads the row ids of its type with the sizes of their
// values (from the records' headers, before any value is loaded), then the Guid of each row it
// will take. Types compare exactly (`collate binary`), whatever collation the writer declared.
// The row id is SQLite's own, by whichever of rowid, _rowid_ and oid is not a declared column.
// Each deletion names one row by its row id, with the Guid and the Type read bound as parameters
// (the Guid compared with `is`, so a NULL, BLOB, REAL or zero-byte Guid matches exactly what was
// read), in a transaction that also returns that row's Content. A deletion counts by what left
// the table: a row another consumer took first is skipped; a row still there after a deletion
// that ran means the table's deletions remove nothing (a trigger keeps the rows), and the table
// is refused: one line, once, and no further fetch touches it while the module stays loaded.
// A failure that belongs to the row (a constraint such as an archive's unique Guid, a trigger's
// RAISE or failing statement, a mismatch) rolls that row back and passes it over with one line,
// once, naming its type and Guid; the fetch goes on. A failure of the file (busy, locked,
// read-only, cannot open, I/O, full, not a database, corrupt) ends the fetch (one line), the
// rest staying queued. So every row is delivered at most once, by one consumer, and at a crash
// at most the record being delivered is lost. A row that is not read is never deleted.
// Where rows have no row id to name them (a view, a table WITHOUT ROWID, or one declaring all
// three names), each row read is deleted by its Guid and its Type bound as read, and counted as
// taken when no such row is left within its transaction (a view's INSTEAD OF trigger, which
// SQLite's change count does not see, included); rows sharing a Guid and a Type go together.
//
// Rows passed over, each reported once, when first seen, and left in the table: one too large
// for the fetch's bound; one whose Content holds a zero byte (a record is a zero-terminated text,
// which would end there: rather than deliver a cut record, the row waits for someone to mend it)
// or has no UTF-16 form; one whose Type holds a watched type's bytes as a BLOB (types compare as
// texts, so no fetch takes it).
//
// Debug lines go to the narrow channel (code page 936 on Windows, UTF-8 on Linux): the table test
// and creation ("...sqlite_master..."), a fetch or deletion that ended on a failure of the file
// ("...auditTranslate...", once per fetch), never for a stop that was asked; the lines above for
// rows passed over and a refused table; the one line, once, saying that a table lacks an index
// on Type in binary collation and what a pass then costs (FindQueuedTypes).
//
// Caller and threads: the audit poller alone, on its own thread. The store holds no lock.
//
// A plain structure meant to be made zero-filled and never destroyed. Its fields besides the path
// mean "the default" when zero:
//   - busyPolicy, a borrowed pointer to how connections wait for a locked file; null means up to
//     60000 ms per lock. Tests give a shorter time-out or a fake clock there. It is about waiting
//     only: a stop reaches the store as a fetch's `stop`, which every connection of that fetch is
//     made with (auditqueue/poller.h tells the story).
//   - fetchByteBound, the most bytes of Guids and Contents (as stored) one fetch takes; 0 means
//     kDefaultFetchByteBound (16 MiB). A row larger by itself is passed over (never loaded); a row
//     that would take the fetch past the bound is left for the next fetch.
//   - tableCheckDue, set when a select finds no table auditTranslate, or a stop cut the table
//     test short: the next EnsureReady tests for the table and creates it again.
//   - pathRefused, set when the path could not be formed (its one debug line is written then):
//     EnsureReady gives 0 without asking again, and no file is opened.
//   - fetchFailed, whether the last fetch ended on a database failure (not a stop), its table
//     test or creation included, or met a refused table: the file refuses work for now, so the
//     poller leaves the rest of its pass.
//   - tableRefused, set when a deletion removed no row; typeIndexReported, set once the line
//     about a table without an index on Type was written.
//   - reported, the rows already reported as passed over (bounded; the oldest is forgotten first).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/stop_token.h"
#include "platform/utf.h"

namespace qorlog {

struct SqliteBusyPolicy;

// Receives the records of a fetch, each right after its row has left the queue. The text is
// borrowed for the call. An exception it lets out ends the fetch (the rest stays queued).
class CAuditRecordSink {
 public:
  virtual void Deliver(const WCHAR* content) = 0;

 protected:
  ~CAuditRecordSink() = default;
};

struct CAuditTranslateDb {
  static constexpr size_t kDefaultFetchByteBound = 16u << 20;
  static constexpr size_t kReportedRows = 256;

  // Full path of the database file, ANSI code page, zero-terminated; empty until the first
  // EnsureReady forms it, never changed afterwards (and never formed when pathRefused).
  char databasePath[260];
  // How connections wait for a locked file; null: the defaults (see above). Borrowed.
  const SqliteBusyPolicy* busyPolicy;
  // The most bytes of Guids and Contents one fetch takes; 0: kDefaultFetchByteBound.
  size_t fetchByteBound;
  // A select found no table, or a stop cut the test short: the next EnsureReady tests again.
  bool tableCheckDue;
  // The path could not be formed: EnsureReady gives 0 without asking again.
  bool pathRefused;
  // The last fetch ended on a database failure.
  bool fetchFailed;
  // A deletion removed no row: the table is touched no further (its one line written).
  bool tableRefused;
  // The line about a table without an index on Type was written.
  bool typeIndexReported;
  // The table's shape as last learnt (store/store_table.h), while the schema version holds.
  struct KnownShape {
    int64_t schemaVersion;
    bool known;
    uint8_t rowId;  // 0: none (drained by Guid); 1 rowid, 2 _rowid_, 3 oid
    bool typeIndex;
  } shape;
  // Keys of the rows reported as passed over, a ring; reportedNext counts every key entered.
  uint64_t reported[kReportedRows];
  size_t reportedNext;

  // 1 ready; 0 when the path cannot be formed or the table test or creation failed. After the
  // first success it gives 1 without touching the file, except when tableCheckDue asks for the
  // test and creation again.
  int32_t EnsureReady();

  // Hands `sink` the Content of up to 50 rows whose Type equals `type` (exactly, letter case
  // included), in the order read, each right after its row was deleted (see above). False only
  // when EnsureReady gives 0 (no row touched; fetchFailed set unless the stop was asked). Once
  // `stop` is requested nothing further is deleted, and only the rows deleted are delivered; a
  // stop asked before the call opens nothing. Null `stop`: no stop. A null `type` selects
  // nothing.
  bool FetchByType(const WCHAR* type, CAuditRecordSink& sink,
                   const platform::StopToken* stop = nullptr);
  // Which of the `watched` types have rows queued, as indexes into `watched`, ascending, in
  // `queued` (emptied first): one connection and one query, at most one scan of the table. False
  // when the file refuses work (it cannot be made ready, opened or read, or the table is
  // refused), with `queued` empty; true with `queued` empty once `stop` is requested.
  bool FindQueuedTypes(const std::vector<platform::WideString>& watched,
                       std::vector<size_t>& queued, const platform::StopToken* stop);

  // For the suites, the fuzzer and the benchmarks only (the module never calls it): the same
  // fetch, the records appended to `contents` (emptied first).
  bool FetchByType(const WCHAR* type, std::vector<platform::WideString>& contents,
                   const platform::StopToken* stop = nullptr);

  // Deletes every row whose Guid equals `guid`: 0 when the delete statement ran (whether or not a
  // row matched), -1 when it did not (debug line) or EnsureReady gives 0. A null `guid` gives -1.
  int32_t DeleteByGuid(const WCHAR* guid);
};

}  // namespace qorlog
