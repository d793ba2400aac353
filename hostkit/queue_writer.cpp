/*
 * Keeps one SQLite connection, opened on first need, and writes queue rows through it. Exec,
 * Insert and CreateTableIfMissing go through Open first, so a caller may start with any of them,
 * also after Close. Open hands SQLite this object's address for OnBusy, which times each wait with
 * busySinceMs_. Problem reads the connection's latest message, so it runs before a rollback can
 * replace that message.
 */
#include "hostkit/queue_writer.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>

#include "contract/names.h"

namespace hostkit {
namespace {

const char kFindTable[] = "select * from sqlite_master where name='auditTranslate'";
const char kInsert[] = "insert into auditTranslate(Guid, Type, Content) values(?, ?, ?)";

// Pauses of one wait, as SQLite's own busy time-out takes them, then 50 ms each.
constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};

// A prepared statement, finalised when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : rc(sqlite3_prepare_v2(db, sql, -1, &handle, nullptr)) {}
  ~Statement() { sqlite3_finalize(handle); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Must stay declared before rc: members initialise in declaration order, and in the other order
  // this null would overwrite the statement just prepared.
  sqlite3_stmt* handle = nullptr;
  const int rc;
};

// An empty string binds as empty text or an empty blob, not as NULL. SQLITE_TRANSIENT makes SQLite
// take its own copy of the bytes.
int Bind(sqlite3_stmt* statement, int index, const QueueText& value, bool blob) {
  if (!value.has_value()) return sqlite3_bind_null(statement, index);
  const int size = static_cast<int>(value->size());
  return blob ? sqlite3_bind_blob(statement, index, value->data(), size, SQLITE_TRANSIENT)
              : sqlite3_bind_text(statement, index, value->data(), size, SQLITE_TRANSIENT);
}

// The steady clock keeps a wait's length right when the system time is changed.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

QueueWriter::QueueWriter(std::string path, int busyTimeoutMs)
    : path_(std::move(path)), busyTimeoutMs_(busyTimeoutMs) {}

QueueWriter::~QueueWriter() { Close(); }

// Statements a reader prepared on Connection() must be finalised first, since sqlite3_close
// refuses a connection that still has some.
void QueueWriter::Close() {
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

std::string QueueWriter::Problem(const std::string& what) const {
  const char* message = db_ != nullptr ? sqlite3_errmsg(db_) : "no connection";
  return path_ + ": " + (what.empty() ? std::string() : what + ": ") + message;
}

// SQLite calls this (a C callback) each time it finds the file locked; `count` is 0 on the first
// call of one wait. Nonzero: try again.
int QueueWriter::OnBusy(void* self, int count) {
  auto* writer = static_cast<QueueWriter*>(self);
  const int64_t now = NowMs();
  if (count == 0) writer->busySinceMs_ = now;
  const int64_t waited = now - writer->busySinceMs_;
  const int64_t limit = writer->busyTimeoutMs_;
  // Zero ends the wait, and the blocked statement fails with SQLITE_BUSY. A limit of 0 gives up on
  // the first call.
  if (waited >= limit) return 0;
  if (writer->busyHook_ != nullptr) writer->busyHook_(writer->busyContext_, waited, limit);
  constexpr int kPauses = static_cast<int>(sizeof kPausesMs / sizeof kPausesMs[0]);
  const int64_t pause = kPausesMs[count < kPauses ? count : kPauses - 1];
  const int64_t left = limit - waited;
  // The last pause is cut to the time left: with a limit of 60000 and 59980 waited, it sleeps 20
  // ms, not 50.
  sqlite3_sleep(static_cast<int>(left < pause ? left : pause));
  return 1;
}

bool QueueWriter::Open(std::string* problem) {
  if (db_ != nullptr) return true;
  const int rc =
      sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    *problem =
        db_ != nullptr ? Problem("cannot open it") : path_ + ": cannot open it: out of memory";
    // A failed open can still leave a handle, which has to be closed; its message was read just
    // above.
    Close();
    return false;
  }
  // The handler belongs to the connection, so every reopening sets it again.
  sqlite3_busy_handler(db_, OnBusy, this);
  return true;
}

bool QueueWriter::Exec(const std::string& sql, std::string* problem) {
  if (!Open(problem)) return false;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  *problem = Problem(std::string());
  return false;
}

bool QueueWriter::CreateTableIfMissing(std::string* problem) {
  if (!Exec("begin immediate", problem)) return false;
  int step;
  {
    // The inner scope finalises the lookup before the table is created or the transaction ends.
    Statement find(db_, kFindTable);
    step = find.rc == SQLITE_OK ? sqlite3_step(find.handle) : find.rc;
  }
  // A row means the name is already there; SQLITE_DONE means it was not found, and only then is
  // the table created.
  bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
  if (!ok) *problem = Problem(std::string());
  if (ok && step == SQLITE_DONE) ok = Exec(contract::kQueueTableCreation, problem);
  if (ok) return Exec("commit", problem);
  sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
  return false;
}

bool QueueWriter::Insert(const std::vector<QueueRow>& rows, std::vector<int64_t>* rowIds,
                         std::string* problem) {
  if (!Open(problem)) return false;
  // Inside the caller's transaction, when one is open; else in one of its own.
  const bool own = sqlite3_get_autocommit(db_) != 0;
  if (own && !Exec("begin immediate", problem)) return false;
  // Collected apart, so that the caller's rowIds stays untouched unless the whole insert succeeds.
  std::vector<int64_t> ids;
  Statement insert(db_, kInsert);
  bool ok = insert.rc == SQLITE_OK;
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    const QueueRow& row = rows[i];
    ok = Bind(insert.handle, 1, row.guid, row.blobGuid) == SQLITE_OK &&
         Bind(insert.handle, 2, row.type, row.blobType) == SQLITE_OK &&
         Bind(insert.handle, 3, row.content, row.blobContent) == SQLITE_OK &&
         sqlite3_step(insert.handle) == SQLITE_DONE;
    if (ok) ids.push_back(sqlite3_last_insert_rowid(db_));
    if (!ok) *problem = Problem("cannot queue the records");
    // Runs after a failed step too, and after Problem has read the message; it readies the
    // statement for the next row and ends it before commit or rollback.
    sqlite3_reset(insert.handle);
  }
  if (insert.rc != SQLITE_OK) *problem = Problem("cannot queue the records");
  if (!ok) {
    if (own) sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
    return false;
  }
  if (own && !Exec("commit", problem)) {
    // A commit that fails because the file is busy leaves the transaction open; rolling back lets
    // the next Insert begin its own.
    sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
    return false;
  }
  if (rowIds != nullptr) rowIds->insert(rowIds->end(), ids.begin(), ids.end());
  return true;
}

}  // namespace hostkit
