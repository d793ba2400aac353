#include "tests/support/queue_file.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

#include "contract/names.h"

namespace testsupport {
namespace {

using hostkit::SqlStatement;

// The table's name, for the statements formed here.
const std::string kTable = contract::kQueueTable;

}  // namespace

QueueFile::QueueFile(std::string path, int busyTimeoutMs)
    : writer_(std::move(path), busyTimeoutMs) {}

QueueFile::~QueueFile() { Close(); }

void QueueFile::Close() { writer_.Close(); }

void QueueFile::Fail(const std::string& problem) const { throw std::runtime_error(problem); }

sqlite3* QueueFile::Db() {
  std::string problem;
  if (!writer_.Open(&problem)) Fail(problem);
  return writer_.Connection();
}

void QueueFile::CreateTable() {
  Exec(contract::kQueueTableCreation);
  Exec(contract::kQueueTypeIndexCreation);
}

void QueueFile::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(Db(), sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return;
  const std::string message = error != nullptr ? error : "";
  sqlite3_free(error);
  throw std::runtime_error(Path() + ": " + sql + ": " + message);
}

int64_t QueueFile::Insert(const Row& row) { return InsertAll({row}).front(); }

std::vector<int64_t> QueueFile::InsertAll(const std::vector<Row>& rows) {
  std::vector<int64_t> ids;
  std::string problem;
  if (!writer_.Insert(rows, &ids, &problem)) Fail(problem);
  return ids;
}

void QueueFile::InsertOtherRows(int count) {
  Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
       std::to_string(count) + ") insert into " + kTable +
       " select 'o' || i, 'other', '<Audit><Type>other</Type></Audit>' "
       "from n");
}

std::vector<Row> QueueFile::Rows(const std::string& where) {
  const std::string sql = "select Guid, Type, Content from " + kTable +
                          (where.empty() ? std::string() : " where " + where);
  SqlStatement select(Db(), sql);
  if (!select.Prepared()) Fail(writer_.Problem(sql));
  std::vector<Row> rows;
  int step;
  while ((step = select.Step()) == SQLITE_ROW) {
    Row row{select.Column(0), select.Column(1), select.Column(2)};
    row.blobGuid = select.ColumnIsBlob(0);
    row.blobType = select.ColumnIsBlob(1);
    row.blobContent = select.ColumnIsBlob(2);
    rows.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) Fail(writer_.Problem(sql));
  return rows;
}

int QueueFile::Count(const std::string& where) { return static_cast<int>(Rows(where).size()); }

std::set<int64_t> QueueFile::RowIds() {
  SqlStatement select(Db(), "select rowid from " + kTable);
  if (!select.Prepared()) Fail(writer_.Problem("select rowid"));
  std::set<int64_t> ids;
  while (select.Step() == SQLITE_ROW) ids.insert(select.ColumnInt64(0));
  return ids;
}

Text QueueFile::SchemaOf(const std::string& name) {
  SqlStatement select(Db(), "select sql from sqlite_master where name = ?");
  if (!select.Prepared() || !select.Bind(1, name)) Fail(writer_.Problem("select sql"));
  if (select.Step() == SQLITE_ROW) return select.Column(0);
  return std::nullopt;
}

std::vector<Row> RowsOf(const std::string& type, const std::string& prefix, int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back({prefix + std::to_string(i), type, prefix + "#" + std::to_string(i)});
  }
  return rows;
}

}  // namespace testsupport
