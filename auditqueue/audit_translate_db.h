// CAuditTranslateDb: the audit queue store, the module's only access to "AuditTranslate.db".
//
// Other components insert audit records as rows (Guid, Type, Content) of the table
// auditTranslate; the store finds the file (the parent folder of the system directory), creates
// the table when it is missing, reads up to 50 rows of one type per FetchByType and deletes every
// row it has read by its Guid. Every operation opens and closes a connection of its own; nothing
// lives between calls. No operation lets a database exception out: results report failure, and
// failures of the table test, the creation and a deletion write one line each to the debug
// channel (code page 936 text, the CSqliteException message after the comma).
//
// Caller and threads: the audit poller alone, on its own thread. The store holds no lock;
// databasePath is written once, by the first EnsureReady, and only read afterwards.
//
// A plain structure meant to be made zero-filled and never destroyed (no constructor, destructor
// or virtual operation). Besides the path it has three fields more, all meaning "the default"
// when zero:
//   - busyPolicy, a borrowed pointer to how connections wait for a locked file; null means up
//     to 60000 ms per lock and no stop flag. Tests give a shorter time-out or a fake clock there.
//     The policy must outlive every call. The stop reaches a fetch as its stop token (below), in
//     place of the policy's keepWaiting flag: the poller passes its keep-polling flag, which it
//     clears when it stops; a wait for a lock then gives up within a few milliseconds, a running
//     select or deletion is interrupted (however large the table), and FetchByType deletes no
//     further row.
//   - fetchByteBound, the most bytes of Guids and Contents (as stored) that one fetch holds;
//     0 means kDefaultFetchByteBound (16 MiB, so at most 16 MiB narrow plus 32 MiB of UTF-16 in
//     the lists: well inside a 32-bit process). A row larger than the bound by itself is passed
//     over with a debug line, never copied, so that it cannot stall the rows behind it; a row
//     that would take a fetch past the bound is left for the next fetch. SQLite itself still
//     loads the row it steps over, once, while the select stands on it.
//   - tableCheckDue, set when a select finds no table auditTranslate (the file was deleted or
//     replaced, or the first creation failed): the next EnsureReady tests for the table and
//     creates it again, with their debug lines, and so on until that succeeds.
//
// Values are handled at their real length: the type and the Guids are never cut, a Content is
// returned whole (as far as its first zero byte: record texts are zero-terminated), and statement
// texts and debug lines are sized to what they hold. Every text enters SQL as a string literal
// with its single quotes doubled. A deletion made by FetchByType names the row's Guid as read,
// byte for byte, and the type fetched, so that it removes only rows of that type: a row of
// another type that shares a Guid with a row read was never read and stays, and a Guid that does
// not survive the code page round trip still deletes only its own rows. A Guid stored as an
// integer (a writer's table with "Guid integer") is named by its decimal text as a numeric
// literal, which matches it under any column affinity. A row whose Guid no literal can match
// (SQL NULL, a BLOB, a REAL whose text form is rounded, or a text with a zero byte inside, which
// would be read as a shorter Guid) is left in the table, neither returned nor deleted nor counted
// among the 50, with one debug line per fetch that met such rows: deleting it by its row id could
// remove another row (row ids are renumbered by VACUUM, and a WITHOUT ROWID table has none), and
// returning it without deleting it would deliver it again on every pass. A Content that is SQL
// NULL counts as the empty text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/utf.h"

struct SqliteBusyPolicy;

struct CAuditTranslateDb {
  // Full path of the database file, ANSI code page, zero-terminated; empty until the first
  // EnsureReady, never changed afterwards.
  char databasePath[260];
  // How connections wait for a locked file; null: the defaults (see above). Borrowed.
  const SqliteBusyPolicy* busyPolicy;
  // The most bytes of Guids and Contents one fetch holds; 0: kDefaultFetchByteBound.
  size_t fetchByteBound;
  // A select found no table: the next EnsureReady tests and creates it again.
  bool tableCheckDue;

  static constexpr size_t kDefaultFetchByteBound = 16u << 20;

  // 1 ready; 0 when the table test or creation failed. After the first call it gives 1 without
  // touching the file, except when tableCheckDue asks for the test and creation again.
  int32_t EnsureReady();

  // Empties `contents`, then fills it with the Content of up to 50 rows whose Type equals `type`
  // (exactly, letter case included), in the order read, and deletes each of them by its Guid
  // before returning. False only when EnsureReady gives 0 (the list stays empty, no row touched).
  // A failure of the database work ends the fetch silently: the rows read before it are returned
  // and deleted. `keepGoing` is the stop token: read by every busy wait and running statement of
  // the fetch, and before each deletion; once it reads false nothing further is deleted, and only
  // the rows deleted are returned. Null: busyPolicy's keepWaiting flag, if any, stands for it. A
  // null `type` selects nothing.
  bool FetchByType(const WCHAR* type, std::vector<platform::WideString>& contents,
                   const std::atomic<bool>* keepGoing = nullptr);

  // Deletes every row whose Guid equals `guid`: 0 when the delete statement ran (whether or not a
  // row matched), -1 when it did not (debug line) or EnsureReady gives 0. A null `guid` gives -1.
  int32_t DeleteByGuid(const WCHAR* guid);
};
