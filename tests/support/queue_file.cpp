#include "tests/support/queue_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <utility>

#include "contract/names.h"

namespace storetest {

QueueFile::QueueFile(std::string path) : path(std::move(path)) {}

QueueFile::~QueueFile() { Close(); }

void QueueFile::Close() {
  if (db != nullptr) sqlite3_close(db);
  db = nullptr;
}

sqlite3* QueueFile::Db() {
  if (db == nullptr) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
    sqlite3_busy_timeout(db, 10000);
  }
  return db;
}

void QueueFile::CreateTable() { Exec(contract::kQueueTableCreation); }

void QueueFile::Exec(const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(Db(), sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error ? error : "");
  sqlite3_free(error);
}

void QueueFile::Insert(const Row& row) {
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(Db(), "insert into auditTranslate(Guid, Type, Content) values(?, ?, ?)",
                         -1, &statement, nullptr),
      SQLITE_OK);
  const Text* values[] = {&row.guid, &row.type, &row.content};
  for (int i = 0; i < 3; ++i) {
    if (values[i]->has_value()) {
      sqlite3_bind_text(statement, i + 1, (*values[i])->data(),
                        static_cast<int>((*values[i])->size()), SQLITE_TRANSIENT);
    }
  }
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
  sqlite3_finalize(statement);
}

namespace {
Text Column(sqlite3_stmt* statement, int index) {
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, index)));
}
}  // namespace

std::vector<Row> QueueFile::Rows(const std::string& where) {
  std::vector<Row> rows;
  const std::string sql = "select Guid, Type, Content from auditTranslate" +
                          (where.empty() ? std::string() : " where " + where);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(Db(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    rows.push_back({Column(statement, 0), Column(statement, 1), Column(statement, 2)});
  }
  sqlite3_finalize(statement);
  return rows;
}

Text QueueFile::SchemaOf(const std::string& name) {
  Text schema;
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(Db(), "select sql from sqlite_master where name = ?", -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(statement) == SQLITE_ROW) schema = Column(statement, 0);
  sqlite3_finalize(statement);
  return schema;
}

std::vector<Row> RowsOf(const std::string& type, const std::string& prefix, int count) {
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    rows.push_back({prefix + std::to_string(i), type, prefix + "#" + std::to_string(i)});
  }
  return rows;
}

}  // namespace storetest
