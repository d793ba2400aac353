#include "hostkit/sql_connection.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>

namespace hostkit {
namespace {

// Pauses of one wait, as SQLite's own busy time-out takes them, then 50 ms each.
constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SqlConnection::SqlConnection(std::string path, int busyTimeoutMs, Access access)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs), access_(access) {}

SqlConnection::~SqlConnection() { Close(); }

void SqlConnection::Close() {
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

bool SqlConnection::InAutocommit() const { return db_ == nullptr || sqlite3_get_autocommit(db_); }

std::string SqlConnection::Problem(const std::string& what) const {
  const char* message = db_ != nullptr ? sqlite3_errmsg(db_) : "no connection";
  return path_ + ": " + (what.empty() ? std::string() : what + ": ") + message;
}

// SQLite calls this (a C callback) each time it finds the file locked; `count` is 0 on the first
// call of one wait. Nonzero: try again.
int SqlConnection::OnBusy(void* self, int count) {
  auto* connection = static_cast<SqlConnection*>(self);
  const int64_t now = NowMs();
  if (count == 0) connection->busySinceMs_ = now;
  const int64_t waited = now - connection->busySinceMs_;
  const int64_t limit = connection->busyTimeoutMs_;
  if (waited >= limit) return 0;
  if (connection->busyHook_ != nullptr) {
    connection->busyHook_(connection->busyContext_, waited, limit);
  }
  constexpr int kPauses = static_cast<int>(sizeof kPausesMs / sizeof kPausesMs[0]);
  const int64_t pause = kPausesMs[count < kPauses ? count : kPauses - 1];
  const int64_t left = limit - waited;
  sqlite3_sleep(static_cast<int>(left < pause ? left : pause));
  return 1;
}

bool SqlConnection::Open(std::string* problem) {
  if (db_ != nullptr) return true;
  const int flags = access_ == Access::kReadOnly ? SQLITE_OPEN_READONLY
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    *problem =
        db_ != nullptr ? Problem("cannot open it") : path_ + ": cannot open it: out of memory";
    Close();
    return false;
  }
  sqlite3_busy_handler(db_, OnBusy, this);
  return true;
}

bool SqlConnection::Exec(const std::string& sql, std::string* problem) {
  if (!Open(problem)) return false;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  *problem = Problem(std::string());
  return false;
}

}  // namespace hostkit
