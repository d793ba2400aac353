// The queue database written as the platform's other components write it, for the hosts: the
// host simulator and the test kit (and through it the suites, benchmarks and fuzzers). One SQLite
// connection to one file; rows of the table auditTranslate (Guid, Type, Content) bound as
// parameters with their lengths, so NULLs, BLOBs, zero bytes and quotes reach the table as they
// are. Texts are the bytes given (the hosts convert to the ANSI code page first).
//
// Open opens the connection, creating the file when it is missing. CreateTableIfMissing makes
// the table and the module's index on Type with the module's own statements (contract/names.h)
// under the write lock, so that a module starting at the same time cannot slip its own creation
// in between, and every fetch reads only the rows of its type. Insert writes rows in one
// transaction, all or none, or inside the transaction the connection already holds open. The
// connection, its busy wait and its problems are the hosts' one SQLite connection
// (sql_connection.h). One object, one connection, one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/sql_connection.h"
#include "hostkit/sql_statement.h"

namespace hostkit {

struct QueueRow {
  QueueText guid;
  QueueText type;
  QueueText content;
  // Bound as a BLOB rather than TEXT (a NULL stays NULL).
  bool blobGuid = false;
  bool blobType = false;
  bool blobContent = false;
};

class QueueWriter {
 public:
  static constexpr int kModuleBusyTimeoutMs = SqlConnection::kModuleBusyTimeoutMs;

  explicit QueueWriter(std::string path, int busyTimeoutMs = kModuleBusyTimeoutMs);
  QueueWriter(const QueueWriter&) = delete;
  QueueWriter& operator=(const QueueWriter&) = delete;

  const std::string& Path() const { return connection_.Path(); }
  // Opens the connection (nothing when it is open). False with `problem` set on failure.
  bool Open(std::string* problem) { return connection_.Open(problem); }
  // Opens, then creates the table and its index when the file has no table of that name. False with
  // `problem` set on failure.
  bool CreateTableIfMissing(std::string* problem);
  // Opens, then inserts `rows` in order; their rowids are appended to `rowIds` (when given).
  // False with `problem` set on failure: then none of the rows is in the table, unless the
  // caller's open transaction holds them (it is left to the caller).
  bool Insert(const std::vector<QueueRow>& rows, std::vector<int64_t>* rowIds,
              std::string* problem);
  // Runs `sql` (no values): false with `problem` set on failure.
  bool Exec(const std::string& sql, std::string* problem) { return connection_.Exec(sql, problem); }
  // The wait's reporter, for the statements that follow.
  void SetBusyHook(BusyHook hook, void* context) { connection_.SetBusyHook(hook, context); }
  // The open connection, for readers; null before Open and after Close.
  sqlite3* Connection() const { return connection_.Handle(); }
  // "<path>: <what>: <SQLite's message>" (without "<what>: " when `what` is empty).
  std::string Problem(const std::string& what) const { return connection_.Problem(what); }
  // Closes the connection (Open opens it again).
  void Close() { connection_.Close(); }

 private:
  bool InsertAll(const std::vector<QueueRow>& rows, std::vector<int64_t>* ids,
                 std::string* problem);

  SqlConnection connection_;
};

// Where the module finds the queue database: the path the module's store forms
// (store/queue_path.h), in UTF-8, as SQLite and std::filesystem::u8path take it. Empty
// when no path can be formed (the platform writes one debug line saying why). Any thread.
std::string QueueDatabasePath();

}  // namespace hostkit
