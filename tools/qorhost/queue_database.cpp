#include "tools/qorhost/queue_database.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/kernel.h"

namespace qorhost {
namespace {

const char kCreateTable[] =
    "create table auditTranslate(Guid varchar(128), Type varchar(60), Content varchar(2048))";
const char kFindTable[] = "select * from sqlite_master where name='auditTranslate'";
const char kInsert[] = "insert into auditTranslate(Guid, Type, Content) values(?, ?, ?)";
const char kCount[] = "select count(*) from auditTranslate where Type = ?";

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

std::string Failure(sqlite3* db, const std::string& what) {
  return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

bool Exec(sqlite3* db, const char* sql, std::string* problem) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  *problem = std::string(sql) + ": " + (message != nullptr ? message : "failed");
  sqlite3_free(message);
  return false;
}

bool BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  return sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

}  // namespace

void QueueDatabase::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

QueueDatabase::QueueDatabase() = default;
QueueDatabase::~QueueDatabase() = default;

std::string QueueDatabase::ModulePath() {
  char system[260] = {};
  platform::GetSystemDirectoryA(system, sizeof system);
  std::string path(system);
  const size_t cut = path.find_last_of(std::filesystem::path::preferred_separator);
  path = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  return path + "AuditTranslate.db";
}

bool QueueDatabase::Open(const std::string& path, std::string* problem) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    *problem = Failure(raw, "cannot open " + path);
    db_.reset();
    return false;
  }
  sqlite3_busy_timeout(raw, 60000);
  // The test and the creation run under the write lock, so that a module starting at the same
  // time cannot slip its own creation in between.
  if (!Exec(raw, "begin immediate", problem)) return false;
  int step;
  {
    Statement find(raw, kFindTable);
    step = find.rc == SQLITE_OK ? sqlite3_step(find.handle) : find.rc;
  }
  bool ok = step == SQLITE_ROW || step == SQLITE_DONE;
  if (!ok) *problem = Failure(raw, path);
  if (ok && step == SQLITE_DONE) ok = Exec(raw, kCreateTable, problem);
  if (ok) return Exec(raw, "commit", problem);
  std::string ignored;
  Exec(raw, "rollback", &ignored);
  return false;
}

bool QueueDatabase::Insert(const std::vector<QueuedRecord>& records, std::string* problem) {
  sqlite3* db = db_.get();
  if (!Exec(db, "begin immediate", problem)) return false;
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
    *problem = Failure(db, "cannot queue the records");
    std::string ignored;
    Exec(db, "rollback", &ignored);
    return false;
  }
  return Exec(db, "commit", problem);
}

long QueueDatabase::CountRows(const platform::WideString& type) {
  Statement count(db_.get(), kCount);
  if (count.rc != SQLITE_OK || !BindText(count.handle, 1, ToAnsi(type))) return -1;
  if (sqlite3_step(count.handle) != SQLITE_ROW) return -1;
  return static_cast<long>(sqlite3_column_int64(count.handle, 0));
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
