#include "sqlite/sqlite_statement.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_raise.h"

namespace qorlog {

using sqlitelayer::Raise;
using sqlitelayer::RaiseWithErrorText;

CSqliteValue::CSqliteValue(CSqliteValue&& source) noexcept
    : value(std::exchange(source.value, nullptr)) {}

CSqliteValue& CSqliteValue::operator=(CSqliteValue&& source) noexcept {
  if (this != &source) {
    // Frees the copy held so far; sqlite3_value_free accepts null, so an empty target needs no
    // test.
    sqlite3_value_free(value);
    value = std::exchange(source.value, nullptr);
  }
  return *this;
}

CSqliteValue::~CSqliteValue() { sqlite3_value_free(value); }

std::string CSqliteValue::Printable(size_t most) const {
  if (value == nullptr) return "NULL";
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return "";
  const char* begin = reinterpret_cast<const char*>(text);
  size_t length = 0;
  while (length < most && begin[length] != '\0') ++length;
  return std::string(begin, length);
}

CSqliteStatement::CSqliteStatement(CSqliteDB& db, const char* sql)
    : connection(db.Handle()), statement(nullptr) {
  if (connection == nullptr) sqlitelayer::RaiseLayer(sqlitelayer::kDatabaseNotOpen);
  const int result = sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
  if (result != SQLITE_OK) {
    // The destructor does not run when a constructor throws, so cleanup happens here.
    sqlite3_finalize(statement);
    RaiseWithErrorText(result, connection);
  }
  // SQLite reports success with no statement when the text holds only blanks or comments.
  if (statement == nullptr) Raise(SQLITE_MISUSE, "");
}

CSqliteStatement::~CSqliteStatement() { sqlite3_finalize(statement); }

void CSqliteStatement::Check(int result) const {
  if (result != SQLITE_OK) RaiseWithErrorText(result, connection);
}

void CSqliteStatement::BindText(int index, const std::string& text) {
  Check(sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8));
}

void CSqliteStatement::BindInt64(int index, int64_t value) {
  Check(sqlite3_bind_int64(statement, index, value));
}

// An empty CSqliteValue stands for SQL NULL and is bound as such.
void CSqliteStatement::BindValue(int index, const CSqliteValue& value) {
  Check(value.value != nullptr ? sqlite3_bind_value(statement, index, value.value)
                               : sqlite3_bind_null(statement, index));
}

bool CSqliteStatement::Step() {
  const int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  RaiseWithErrorText(result, connection);
}

void CSqliteStatement::Reset() { sqlite3_reset(statement); }

int CSqliteStatement::ColumnType(int index) const { return sqlite3_column_type(statement, index); }

int64_t CSqliteStatement::ColumnInt64(int index) const {
  return sqlite3_column_int64(statement, index);
}

const char* CSqliteStatement::ColumnText(int index) const {
  const unsigned char* text = sqlite3_column_text(statement, index);
  if (text == nullptr && sqlite3_column_type(statement, index) != SQLITE_NULL) {
    // A value that could not be converted for want of memory.
    Raise(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
  }
  return reinterpret_cast<const char*>(text);
}

int32_t CSqliteStatement::ColumnBytes(int index) const {
  return sqlite3_column_bytes(statement, index);
}

CSqliteValue CSqliteStatement::ColumnValue(int index) const {
  CSqliteValue copy;
  // NULL returns early, so a null duplicate below can only mean that memory ran out.
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return copy;
  // SQLite's own value object does not outlast the current row; the duplicate does.
  copy.value = sqlite3_value_dup(sqlite3_column_value(statement, index));
  if (copy.value == nullptr) Raise(SQLITE_NOMEM, sqlite3_errstr(SQLITE_NOMEM));
  return copy;
}

}  // namespace qorlog
