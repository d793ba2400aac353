#include "tools/qorhost/queue_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/kernel.h"

namespace qorhost {
namespace {

// A row's Type is compared as text whatever its storage class (a BLOB of the type's bytes counts
// too), and exactly, whatever the column's collation.
const char kCount[] =
    "select count(*) from auditTranslate where cast(Type as text) = ?1 collate binary";
const char kRows[] =
    "select rowid, Guid, Content from auditTranslate where cast(Type as text) = ?1 collate binary";
const char kRemove[] = "delete from auditTranslate where Guid = ? and Type = ?";

// A prepared statement, finalised by its owner.
struct Statement {
  Statement(sqlite3* db, const char* sql) {
    rc = db != nullptr ? sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) : SQLITE_MISUSE;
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

QueueDatabase::QueueDatabase() = default;
QueueDatabase::~QueueDatabase() = default;

bool QueueDatabase::Open(const std::string& path, std::string* problem) {
  writer_ = std::make_unique<hostkit::QueueWriter>(path);
  writer_->SetBusyHook(busyHook_, busyContext_);
  return writer_->CreateTableIfMissing(problem);
}

bool QueueDatabase::Writable(std::string* problem) {
  sqlite3* const db = writer_ != nullptr ? writer_->Connection() : nullptr;
  if (db == nullptr) return false;
  const std::string& path = writer_->Path();
  if (sqlite3_db_readonly(db, "main") == 1) {
    *problem = path + ": it can be read but not written, so no row can be taken from it";
    return false;
  }
  // A deletion writes a journal beside the file.
  const std::filesystem::path probe = std::filesystem::u8path(path + "-qorhost-probe");
  std::error_code error;
  const bool made = std::ofstream(probe).good();
  std::filesystem::remove(probe, error);
  if (!made) {
    *problem = std::filesystem::u8path(path).parent_path().u8string() +
               ": no file can be made in this folder, so the journal of a deletion cannot be "
               "written and no row can be taken";
    return false;
  }
  return true;
}

bool QueueDatabase::Insert(const std::vector<QueuedRecord>& records, std::string* problem) {
  std::vector<hostkit::QueueRow> rows;
  rows.reserve(records.size());
  for (const QueuedRecord& record : records) {
    rows.push_back({ToAnsi(record.guid), ToAnsi(record.type), ToAnsi(record.content)});
  }
  return writer_->Insert(rows, nullptr, problem);
}

long QueueDatabase::CountRows(const platform::WideString& type) {
  Statement count(writer_ != nullptr ? writer_->Connection() : nullptr, kCount);
  if (count.rc != SQLITE_OK || !BindText(count.handle, 1, ToAnsi(type))) return -1;
  if (sqlite3_step(count.handle) != SQLITE_ROW) return -1;
  return static_cast<long>(sqlite3_column_int64(count.handle, 0));
}

bool QueueDatabase::Rows(const platform::WideString& type,
                         std::map<std::string, platform::WideString>* rows) {
  Statement select(writer_ != nullptr ? writer_->Connection() : nullptr, kRows);
  if (select.rc != SQLITE_OK || !BindText(select.handle, 1, ToAnsi(type))) return false;
  int rc;
  while ((rc = sqlite3_step(select.handle)) == SQLITE_ROW) {
    const auto* guid = static_cast<const char*>(sqlite3_column_blob(select.handle, 1));
    const int bytes = sqlite3_column_bytes(select.handle, 1);
    const auto* content = reinterpret_cast<const char*>(sqlite3_column_text(select.handle, 2));
    const std::string key =
        std::to_string(sqlite3_column_int64(select.handle, 0)) + "|" +
        std::to_string(sqlite3_column_type(select.handle, 1)) + "|" +
        (guid != nullptr ? std::string(guid, static_cast<size_t>(bytes)) : std::string());
    (*rows)[key] = FromAnsi(content != nullptr ? content : "");
  }
  return rc == SQLITE_DONE;
}

long QueueDatabase::Remove(const std::vector<QueuedRecord>& records) {
  std::string problem;
  if (writer_ == nullptr || !writer_->Exec("begin immediate", &problem)) return -1;
  long removed = 0;
  {
    Statement remove(writer_->Connection(), kRemove);
    for (const QueuedRecord& record : records) {
      if (remove.rc != SQLITE_OK || !BindText(remove.handle, 1, ToAnsi(record.guid)) ||
          !BindText(remove.handle, 2, ToAnsi(record.type)) ||
          sqlite3_step(remove.handle) != SQLITE_DONE) {
        removed = -1;
        break;
      }
      removed += sqlite3_changes(writer_->Connection());
      sqlite3_reset(remove.handle);
    }
  }
  if (removed >= 0 && writer_->Exec("commit", &problem)) return removed;
  writer_->Exec("rollback", &problem);
  return -1;
}

platform::WideString FromAnsi(const std::string& ansi) {
  if (ansi.empty()) return {};
  const int count = platform::MultiByteToWideChar(ansi.c_str(), -1, nullptr, 0);
  if (count <= 0) return {};
  platform::WideString wide(static_cast<size_t>(count), 0);
  platform::MultiByteToWideChar(ansi.c_str(), -1, &wide[0], count);
  wide.resize(static_cast<size_t>(count) - 1);
  return wide;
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
