#include "tools/qorhost/queue_database.h"

#include <sqlite3.h>

#include "contract/names.h"
#include "hostkit/sql_statement.h"
#include "platform/kernel.h"

namespace qorhost {
namespace {

using hostkit::SqlStatement;

const std::string kCount =
    std::string("select count(*) from ") + contract::kQueueTable + " where Type = ?";
const std::string kRowKeys =
    std::string("select rowid, Guid from ") + contract::kQueueTable + " where Type = ?";

sqlite3* ConnectionOf(const std::unique_ptr<hostkit::QueueWriter>& writer) {
  return writer != nullptr ? writer->Connection() : nullptr;
}

}  // namespace

QueueDatabase::QueueDatabase() = default;
QueueDatabase::~QueueDatabase() = default;

bool QueueDatabase::Open(const std::string& path, std::string* problem) {
  writer_ = std::make_unique<hostkit::QueueWriter>(path);
  writer_->SetBusyHook(busyHook_, busyContext_);
  return writer_->CreateTableIfMissing(problem);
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

bool QueueDatabase::RowKeys(const platform::WideString& type, std::multiset<std::string>* keys) {
  SqlStatement select(ConnectionOf(writer_), kRowKeys);
  if (!select.Bind(1, ToAnsi(type))) return false;
  int rc;
  while ((rc = select.Step()) == SQLITE_ROW) {
    const int kind = select.ColumnType(1);  // before the bytes are read, which may convert
    const hostkit::QueueText guid = select.Column(1);
    keys->insert(std::to_string(select.ColumnInt64(0)) + "|" + std::to_string(kind) + "|" +
                 guid.value_or(std::string()));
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
