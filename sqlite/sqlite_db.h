// CSqliteDB: one connection to an SQLite database file.
//
// The audit queue store makes one per operation: OpenDatabase, then ExecuteStatement or
// RunQuery, then CloseDatabase (or the destructor). Every failure raises CSqliteException; no
// operation reports failure through its result. File names and SQL texts are narrow, handed to
// the library unchanged.
//
// After every successful open the connection waits for a locked file as its busy policy says,
// and ends its waits and running statements once its stop is requested (sqlite_busy_wait.h).
//
// Owns the connection handle (closed by CloseDatabase and the destructor). Cursors made by
// RunQuery borrow it and must be released first. Neither copyable nor movable (the busy handler
// points at this object). One thread at a time.
#pragma once

#include <cstdint>

#include "platform/stop_token.h"
#include "sqlite/sqlite_busy_wait.h"
#include "sqlite/sqlite_query.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qorlog {

class CSqliteDB {
 public:
  // A closed connection object that will wait up to 60000 ms for a lock, with no stop.
  CSqliteDB();
  // One that waits as `busyPolicy` says (copied; what it points at is borrowed) until `stop` is
  // requested (borrowed; null: no stop).
  explicit CSqliteDB(const SqliteBusyPolicy& busyPolicy, const platform::StopToken* stop = nullptr);
  CSqliteDB(const CSqliteDB&) = delete;
  CSqliteDB& operator=(const CSqliteDB&) = delete;
  // Closes as CloseDatabase does; never raises.
  virtual ~CSqliteDB();

  // sqlite3_open of `fileName`, an ANSI path, given to the library in UTF-8 (created when missing).
  // A failure raises the library's code and error text and keeps whatever handle the library
  // stored, for CloseDatabase to close. Expects a closed object: an earlier handle is not closed.
  void OpenDatabase(const char* fileName);
  // Closes the handle if there is one; the library's result is not examined.
  void CloseDatabase();
  // Runs every statement of `sql`; returns sqlite3_changes, the rows changed by the most recent
  // insert, update or delete on this connection.
  int32_t ExecuteStatement(const char* sql);
  // Prepares the first statement of `sql` (legacy sqlite3_prepare) and steps it once: the cursor
  // stands on the first row or at the end. A statement that changes data is carried out by that
  // step. A failed preparation raises with an empty text (a null text, or one that holds no
  // statement, raises SQLITE_MISUSE so); a failed first step finalises the statement and raises
  // the finalisation's code with the connection's error text.
  CSqliteQuery RunQuery(const char* sql);

  // sqlite3_changes: the rows removed, inserted or changed by the most recent such statement that
  // completed on this connection.
  int32_t Changes() const;

  // True when the open connection may not write its main database (sqlite3_db_readonly): the
  // file, or the process's rights to it, refused writing at the open.
  bool IsReadOnly() const;
  // True while a transaction is open on this connection (it is not in autocommit mode).
  bool InTransaction() const;
  // True once the connection's stop is requested.
  bool StopRequested() const;
  // The library's description of the last failure on this connection (sqlite3_errmsg), e.g.
  // "no such table: auditTranslate" after a failed RunQuery, whose exception carries no text;
  // "" when no connection is open. Valid until the next call on this object.
  const char* ErrorText() const;

 private:
  friend class CSqliteStatement;
  friend class CSqliteValueSize;
  sqlite3* Handle() const { return connection; }
  // The new statement for the first statement of `sql`; used by RunQuery.
  sqlite3_stmt* PrepareStatement(const char* sql);
  void RequireConnection() const;

  sqlite3* connection;       // null while closed
  CSqliteBusyWait busyWait;  // the busy policy, the stop and the time waited
};

}  // namespace qorlog
