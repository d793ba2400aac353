// The queue database written as the platform's other components write it, for the hosts: the
// host simulator and the test kit (and through it the suites, benchmarks and fuzzers). One SQLite
// connection to one file; rows of the table auditTranslate (Guid, Type, Content) bound as
// parameters with their lengths, so NULLs, BLOBs, zero bytes and quotes reach the table as they
// are. Texts are the bytes given (the hosts convert to the ANSI code page first).
//
// Open opens the connection, creating the file when it is missing. CreateTableIfMissing makes
// the table with the module's own statement (contract/names.h) under the write lock, so that a
// module starting at the same time cannot slip its own creation in between. Insert writes rows in
// one transaction, all or none, or inside the transaction the connection already holds open.
// While another connection holds the file locked, a statement waits up to the busy time-out,
// telling the busy hook (when set) how long it has waited, at least every 50 ms. A problem is one
// text that names the file and SQLite's message. One object, one connection, one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace hostkit {

using QueueText = std::optional<std::string>;  // nullopt: SQL NULL

struct QueueRow {
  QueueText guid;
  QueueText type;
  QueueText content;
  // Bound as a BLOB rather than TEXT (a NULL stays NULL).
  bool blobGuid = false;
  bool blobType = false;
  bool blobContent = false;
};

// Called on the waiting thread while the file is locked: `waitedMs` since the wait began, at most
// `limitMs`. It must not throw.
using BusyHook = void (*)(void* context, int64_t waitedMs, int64_t limitMs);

class QueueWriter {
 public:
  static constexpr int kModuleBusyTimeoutMs = 60000;  // as long as the module waits

  explicit QueueWriter(std::string path, int busyTimeoutMs = kModuleBusyTimeoutMs);
  ~QueueWriter();
  QueueWriter(const QueueWriter&) = delete;
  QueueWriter& operator=(const QueueWriter&) = delete;

  const std::string& Path() const { return path_; }
  // Opens the connection (nothing when it is open). False with `problem` set on failure.
  bool Open(std::string* problem);
  // Opens, then creates the table when the file has none. False with `problem` set on failure.
  bool CreateTableIfMissing(std::string* problem);
  // Opens, then inserts `rows` in order; their rowids are appended to `rowIds` (when given).
  // False with `problem` set on failure: then none of the rows is in the table, unless the
  // caller's open transaction holds them (it is left to the caller).
  bool Insert(const std::vector<QueueRow>& rows, std::vector<int64_t>* rowIds,
              std::string* problem);
  // Runs `sql` (no values): false with `problem` set on failure.
  bool Exec(const std::string& sql, std::string* problem);
  // The wait's reporter, for the statements that follow.
  void SetBusyHook(BusyHook hook, void* context) {
    busyHook_ = hook;
    busyContext_ = context;
  }
  // The open connection, for readers; null before Open and after Close.
  sqlite3* Connection() const { return db_; }
  // "<path>: <what>: <SQLite's message>" (without "<what>: " when `what` is empty).
  std::string Problem(const std::string& what) const;
  // Closes the connection (Open opens it again).
  void Close();

 private:
  static int OnBusy(void* self, int count);

  std::string path_;
  int busyTimeoutMs_;
  sqlite3* db_ = nullptr;
  BusyHook busyHook_ = nullptr;
  void* busyContext_ = nullptr;
  int64_t busySinceMs_ = 0;
};

}  // namespace hostkit
