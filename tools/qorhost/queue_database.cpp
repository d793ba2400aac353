#include "tools/qorhost/queue_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "contract/names.h"
#include "hostkit/sql_statement.h"
#include "platform/kernel.h"

namespace qorhost {
namespace {

using hostkit::SqlStatement;

// A row's Type is compared as text whatever its storage class (a BLOB of the type's bytes counts
// too), and exactly, whatever the column's collation.
const std::string kCount = std::string("select count(*) from ") + contract::kQueueTable +
                           " where cast(Type as text) = ?1 collate binary";
const std::string kRows = std::string("select rowid, Guid, Content from ") + contract::kQueueTable +
                          " where cast(Type as text) = ?1 collate binary";
const std::string kRemove =
    std::string("delete from ") + contract::kQueueTable + " where Guid = ? and Type = ?";

sqlite3* ConnectionOf(const std::unique_ptr<hostkit::QueueWriter>& writer) {
  return writer != nullptr ? writer->Connection() : nullptr;
}

}  // namespace

QueueDatabase::QueueDatabase() = default;
QueueDatabase::~QueueDatabase() = default;

bool QueueDatabase::Open(const std::string& path, std::string* problem) {
  writer_ = std::make_unique<hostkit::QueueWriter>(path);
  // The hook is handed over before the table is created, so the writer has it for that step too. A
  // hook set after Open does not reach this writer.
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
  SqlStatement count(ConnectionOf(writer_), kCount);
  if (!count.Bind(1, ToAnsi(type)) || count.Step() != SQLITE_ROW) return -1;
  return static_cast<long>(count.ColumnInt64(0));
}

bool QueueDatabase::Rows(const platform::WideString& type,
                         std::map<std::string, platform::WideString>* rows) {
  SqlStatement select(ConnectionOf(writer_), kRows);
  if (!select.Bind(1, ToAnsi(type))) return false;
  int rc;
  while ((rc = select.Step()) == SQLITE_ROW) {
    const int guidKind = select.ColumnType(1);  // before the bytes are read, which may convert
    const std::string key = std::to_string(select.ColumnInt64(0)) + "|" + std::to_string(guidKind) +
                            "|" + select.Column(1).value_or(std::string());
    (*rows)[key] = FromAnsi(select.Column(2).value_or(std::string()));
  }
  return rc == SQLITE_DONE;
}

long QueueDatabase::Remove(const std::vector<QueuedRecord>& records) {
  std::string problem;
  if (writer_ == nullptr || !writer_->Exec("begin immediate", &problem)) return -1;
  long removed = 0;
  {
    SqlStatement remove(writer_->Connection(), kRemove);
    for (const QueuedRecord& record : records) {
      if (!remove.Bind(1, ToAnsi(record.guid)) || !remove.Bind(2, ToAnsi(record.type)) ||
          remove.Step() != SQLITE_DONE) {
        removed = -1;
        break;
      }
      removed += sqlite3_changes(writer_->Connection());
      remove.Reset();
    }
  }
  if (removed >= 0 && writer_->Exec("commit", &problem)) return removed;
  writer_->Exec("rollback", &problem);
  return -1;
}

platform::WideString FromAnsi(const std::string& ansi) {
  if (ansi.empty()) return {};
  const int count = platform::AnsiToWide(ansi.c_str(), -1, nullptr, 0);
  if (count <= 0) return {};
  platform::WideString wide(static_cast<size_t>(count), 0);
  platform::AnsiToWide(ansi.c_str(), -1, &wide[0], count);
  wide.resize(static_cast<size_t>(count) - 1);
  return wide;
}

std::string ToAnsi(const platform::WideString& text) {
  if (text.empty()) return std::string();
  const int count = platform::WideToAnsi(text.c_str(), -1, nullptr, 0);
  if (count <= 0) return std::string();
  std::string out(static_cast<size_t>(count), '\0');
  platform::WideToAnsi(text.c_str(), -1, &out[0], count);
  out.resize(static_cast<size_t>(count) - 1);
  return out;
}

}  // namespace qorhost
