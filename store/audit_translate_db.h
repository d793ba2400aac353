// CAuditTranslateDb: the audit queue store, the module's only access to "AuditTranslate.db".
//
// Other components insert audit records as rows (Guid, Type, Content) of the table
// auditTranslate; the store finds the file where platform/queue_location.h says, creates the
// table with an index on Type when it is missing, and hands the records of one type, up to 50 per
// FetchByType, to a sink, one at a time: each row is deleted, then its record delivered, then the
// next row deleted. Every operation opens and closes connections of its own; nothing lives
// between calls. No operation lets an exception out: results report failure.
//
// Which row leaves the queue: a fetch first reads the row ids of its type with the sizes of their
// values (from the records' headers, before any value is loaded), then the Guid of each row it
// will take. Each deletion names one row by its rowid, with the Guid and the Type read bound as
// parameters (compared with `is`, so a NULL, BLOB, REAL or zero-byte Guid matches exactly what was
// read), in a transaction that also returns that row's Content. Only a deletion that removed the
// row is delivered: a row another consumer took first is skipped; one whose deletion failed stays
// queued, and the first such failure ends the fetch (one busy time-out, one debug line), the rest
// staying queued too. So every row is delivered at most once, by one consumer, and at a crash at
// most the record being delivered is lost. A row that is not read is never deleted.
// A table without rowids (made so by a writer, WITHOUT ROWID) cannot be named so: there the fetch
// loads its rows as before and deletes each by its Guid and its Type as literals; rows it cannot
// name that way (a NULL, BLOB, REAL or zero-byte Guid) stay, and rows sharing a Guid go together.
//
// Debug lines go to the narrow channel (code page 936 on Windows, UTF-8 on Linux): the table test
// and creation ("...sqlite_master...") and a fetch or deletion that ended on a database failure
// ("...auditTranslate...", once per fetch), never for a stop that was asked; a row passed over
// (too large, or its Content not convertible) is reported once, when first seen.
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
//   - fetchFailed, whether the last fetch ended on a database failure (not a stop): the file
//     refuses work for now, so the poller leaves the rest of its pass.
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
  // Keys of the rows reported as passed over, a ring; reportedNext counts every key entered.
  uint64_t reported[kReportedRows];
  size_t reportedNext;

  // 1 ready; 0 when the path cannot be formed or the table test or creation failed. After the
  // first success it gives 1 without touching the file, except when tableCheckDue asks for the
  // test and creation again.
  int32_t EnsureReady();

  // Hands `sink` the Content of up to 50 rows whose Type equals `type` (exactly, letter case
  // included), in the order read, each right after its row was deleted (see above). False only
  // when EnsureReady gives 0 (no row touched). Once `stop` is requested nothing further is
  // deleted, and only the rows deleted are delivered; null: no stop. A null `type` selects
  // nothing.
  bool FetchByType(const WCHAR* type, CAuditRecordSink& sink,
                   const platform::StopToken* stop = nullptr);
  // The same, the records appended to `contents` (emptied first).
  bool FetchByType(const WCHAR* type, std::vector<platform::WideString>& contents,
                   const platform::StopToken* stop = nullptr);

  // Deletes every row whose Guid equals `guid`: 0 when the delete statement ran (whether or not a
  // row matched), -1 when it did not (debug line) or EnsureReady gives 0. A null `guid` gives -1.
  int32_t DeleteByGuid(const WCHAR* guid);
};

}  // namespace qorlog
