/*
 * Lays out and reads back the auditTranslate table over the one connection that writer_ owns. Rows
 * go in through the writer, while schema work, bulk filling and queries call SQLite directly on
 * the handle from Db(), which has the writer open the connection first. Each query prepares a
 * Statement, steps it and copies values out; a throw on the way still finalises the statement.
 */
#include "tests/support/queue_file.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

#include "contract/names.h"

namespace testsupport {
namespace {

// A prepared statement, finalised when it goes.
class Statement {
 public:
  // A failed prepare leaves handle null, which sqlite3_finalize accepts, so callers need only test
  // rc.
  Statement(sqlite3* db, const std::string& sql)
      : rc(sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr)) {}
  ~Statement() { sqlite3_finalize(handle); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Must stay declared before rc: members are initialised in declaration order, and rc's
  // initialiser fills the handle, which this nullptr would otherwise overwrite.
  sqlite3_stmt* handle = nullptr;
  const int rc;
};

// Copies the value, because SQLite's pointers last only until the next step or finalize. Lengths
// come from sqlite3_column_bytes, so zero bytes survive; a number comes back as its text.
Text Column(sqlite3_stmt* statement, int index) {
  const int type = sqlite3_column_type(statement, index);
  if (type == SQLITE_NULL) return std::nullopt;
  if (type == SQLITE_BLOB) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
    return std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, index)));
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, index)));
}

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

void QueueFile::CreateTable() { Exec(contract::kQueueTableCreation); }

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

// The recursion starts from 1 and adds i + 1 while i < count: for 3 it yields 1, 2 and 3, then
// stops because 3 < 3 fails. The first row precedes that test, so count is to be at least 1.
void QueueFile::InsertOtherRows(int count) {
  Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
       std::to_string(count) +
       ") insert into auditTranslate select 'o' || i, 'other', '<Audit><Type>other</Type></Audit>' "
       "from n");
}

std::vector<Row> QueueFile::Rows(const std::string& where) {
  const std::string sql = "select Guid, Type, Content from auditTranslate" +
                          (where.empty() ? std::string() : " where " + where);
  Statement select(Db(), sql);
  if (select.rc != SQLITE_OK) Fail(writer_.Problem(sql));
  std::vector<Row> rows;
  int step;
  while ((step = sqlite3_step(select.handle)) == SQLITE_ROW) {
    Row row{Column(select.handle, 0), Column(select.handle, 1), Column(select.handle, 2)};
    // Column gives TEXT and BLOB alike as a string; these flags keep the difference.
    row.blobGuid = sqlite3_column_type(select.handle, 0) == SQLITE_BLOB;
    row.blobType = sqlite3_column_type(select.handle, 1) == SQLITE_BLOB;
    row.blobContent = sqlite3_column_type(select.handle, 2) == SQLITE_BLOB;
    rows.push_back(std::move(row));
  }
  // The loop ends on any result but a row, so without this check an error midway would pass as a
  // shorter table.
  if (step != SQLITE_DONE) Fail(writer_.Problem(sql));
  return rows;
}

int QueueFile::Count(const std::string& where) { return static_cast<int>(Rows(where).size()); }

std::set<int64_t> QueueFile::RowIds() {
  Statement select(Db(), "select rowid from auditTranslate");
  if (select.rc != SQLITE_OK) Fail(writer_.Problem("select rowid"));
  std::set<int64_t> ids;
  while (sqlite3_step(select.handle) == SQLITE_ROW) {
    ids.insert(sqlite3_column_int64(select.handle, 0));
  }
  return ids;
}

Text QueueFile::SchemaOf(const std::string& name) {
  Statement select(Db(), "select sql from sqlite_master where name = ?");
  if (select.rc != SQLITE_OK) Fail(writer_.Problem("select sql"));
  sqlite3_bind_text(select.handle, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  // An object whose sql is NULL, such as an automatic index, also gives nullopt.
  if (sqlite3_step(select.handle) == SQLITE_ROW) return Column(select.handle, 0);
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
