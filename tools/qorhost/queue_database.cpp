#include "tools/qorhost/queue_database.h"

#include <sqlite3.h>

#include <chrono>

#include "contract/names.h"
#include "platform/kernel.h"

namespace qorhost {
namespace {

const char* const kCreateTable = contract::kQueueTableCreation;
const char kFindTable[] = "select * from sqlite_master where name='auditTranslate'";
const char kInsert[] = "insert into auditTranslate(Guid, Type, Content) values(?, ?, ?)";
const char kCount[] = "select count(*) from auditTranslate where Type = ?";
const char kRowKeys[] = "select rowid, Guid from auditTranslate where Type = ?";

// A prepared statement, finalised by its owner.
struct Statement {
  Statement(sqlite3* db, const char* sql) {
    rc = sqlite3_prepare_v2(db, sql, -1, &handle, nullptr);
  }
  ~Statement() { sqlite3_finalize(handle); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* handle = nullptr;
  int rc;
};

bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

}  // namespace

void QueueDatabase::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

namespace {
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// SQLite calls this (a C callback) each time it finds the file locked; `count` is 0 on the first
// call of one wait. Nonzero: try again.
int QueueDatabase::OnBusy(void* self, int count) {
  auto* database = static_cast<QueueDatabase*>(self);
  const int64_t now = NowMs();
  if (count == 0) database->busySinceMs_ = now;
  const int64_t waited = now - database->busySinceMs_;
  if (waited >= kBusyTimeoutMs) return 0;
  if (database->busyHook_ != nullptr)
    database->busyHook_(database->busyContext_, waited, kBusyTimeoutMs);
  const int64_t left = kBusyTimeoutMs - waited;
  sqlite3_sleep(static_cast<int>(left < 50 ? left : 50));
  return 1;
}

std::string QueueDatabase::Failure(const std::string& what) const {
  const char* message = db_ != nullptr ? sqlite3_errmsg(db_.get()) : "out of memory";
  return path_ + ": " + (what.empty() ? std::string() : what + ": ") + message;
}

bool QueueDatabase::Exec(const char* sql, std::string* problem) {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  *problem = Failure(std::string());
  return false;
}

QueueDatabase::QueueDatabase() = default;
QueueDatabase::~QueueDatabase() = default;

bool QueueDatabase::Open(const std::string& path, std::string* problem) {
  path_ = path;
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    *problem = Failure("cannot open it");
    db_.reset();
    return false;
  }
  sqlite3_busy_handler(raw, OnBusy, this);
  // The test and the creation run under the write lock, so that a module starting at the same
  // time cannot slip its own creation in between.
  if (!Exec("begin immediate", problem)) return false;
  int step;
  {
    Statement find(raw, kFindTable);
    step = find.rc == SQLITE_OK ? sqlite3_step(find.handle) : find.rc;
  }
  bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
  if (!ok) *problem = Failure(std::string());
  if (ok && step == SQLITE_DONE) ok = Exec(kCreateTable, problem);
  if (ok) return Exec("commit", problem);
  std::string ignored;
  Exec("rollback", &ignored);
  return false;
}

bool QueueDatabase::Insert(const std::vector<QueuedRecord>& records, std::string* problem) {
  sqlite3* db = db_.get();
  if (!Exec("begin immediate", problem)) return false;
  Statement insert(db, kInsert);
  bool ok = insert.rc == SQLITE_OK;
  for (size_t i = 0; ok && i < records.size(); ++i) {
    const QueuedRecord& record = records[i];
    ok = BindText(insert.handle, 1, ToAnsi(record.guid)) &&
         BindText(insert.handle, 2, ToAnsi(record.type)) &&
         BindText(insert.handle, 3, ToAnsi(record.content)) &&
         sqlite3_step(insert.handle) == SQLITE_DONE;
    sqlite3_reset(insert.handle);
  }
  if (!ok) {
    *problem = Failure("cannot queue the records");
    std::string ignored;
    Exec("rollback", &ignored);
    return false;
  }
  return Exec("commit", problem);
}

long QueueDatabase::CountRows(const platform::WideString& type) {
  Statement count(db_.get(), kCount);
  if (count.rc != SQLITE_OK || !BindText(count.handle, 1, ToAnsi(type))) return -1;
  if (sqlite3_step(count.handle) != SQLITE_ROW) return -1;
  return static_cast<long>(sqlite3_column_int64(count.handle, 0));
}

bool QueueDatabase::RowKeys(const platform::WideString& type, std::multiset<std::string>* keys) {
  Statement select(db_.get(), kRowKeys);
  if (select.rc != SQLITE_OK || !BindText(select.handle, 1, ToAnsi(type))) return false;
  int rc;
  while ((rc = sqlite3_step(select.handle)) == SQLITE_ROW) {
    const auto* guid = static_cast<const char*>(sqlite3_column_blob(select.handle, 1));
    const int bytes = sqlite3_column_bytes(select.handle, 1);
    keys->insert(std::to_string(sqlite3_column_int64(select.handle, 0)) + "|" +
                 std::to_string(sqlite3_column_type(select.handle, 1)) + "|" +
                 (guid != nullptr ? std::string(guid, static_cast<size_t>(bytes)) : std::string()));
  }
  return rc == SQLITE_DONE;
}

std::string ToAnsi(const platform::WideString& text) {
  if (text.empty()) return std::string();
  const int count = platform::WideCharToMultiByte(text.c_str(), -1, nullptr, 0);
  if (count <= 0) return std::string();
  std::string out(static_cast<size_t>(count), '\0');
  platform::WideCharToMultiByte(text.c_str(), -1, &out[0], count);
  out.resize(static_cast<size_t>(count) - 1);
  return out;
}

}  // namespace qorhost
