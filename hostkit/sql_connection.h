// One SQLite connection of a host (the queue writer, the test kit, the host simulator) to one
// file, with the hosts' one busy handler: while another connection holds the file locked, a
// statement waits up to the busy time-out (the module's own 60 s unless told otherwise), telling
// the busy hook (when set) how long it has waited, at least every 50 ms. Open opens it (creating a
// missing file unless read-only); a problem is one text that names the file and SQLite's message.
// The connection is closed when the object goes. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace hostkit {

// Called on the waiting thread while the file is locked: `waitedMs` since the wait began, at most
// `limitMs`. It must not throw.
using BusyHook = void (*)(void* context, int64_t waitedMs, int64_t limitMs);

class SqlConnection {
 public:
  static constexpr int kModuleBusyTimeoutMs = 60000;  // as long as the module waits

  enum class Access { kReadWriteCreate, kReadOnly };

  explicit SqlConnection(std::string path, int busyTimeoutMs = kModuleBusyTimeoutMs,
                         Access access = Access::kReadWriteCreate);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  const std::string& Path() const { return path_; }
  // Opens the connection (nothing when it is open). False with `problem` set on failure.
  bool Open(std::string* problem);
  // Opens, then runs `sql` (no values). False with `problem` set on failure.
  bool Exec(const std::string& sql, std::string* problem);
  // The wait's reporter, for the statements that follow.
  void SetBusyHook(BusyHook hook, void* context) {
    busyHook_ = hook;
    busyContext_ = context;
  }
  // The open connection; null before Open and after Close.
  sqlite3* Handle() const { return db_; }
  // True while no transaction is open on the connection.
  bool InAutocommit() const;
  // "<path>: <what>: <SQLite's message>" (without "<what>: " when `what` is empty).
  std::string Problem(const std::string& what) const;
  // Closes the connection (Open opens it again).
  void Close();

 private:
  static int OnBusy(void* self, int count);

  std::string path_;
  int busyTimeoutMs_;
  Access access_;
  sqlite3* db_ = nullptr;
  BusyHook busyHook_ = nullptr;
  void* busyContext_ = nullptr;
  int64_t busySinceMs_ = 0;
};

}  // namespace hostkit
