/*
 * Implements the row cursor on the raw SQLite calls. Column readers turn a name into an index
 * through ColumnIndex, which checks that a statement is held before SQLite is touched. Advance and
 * ReleaseStatement both clear the statement pointer before they raise, so a failed cursor is an
 * empty one and its destructor has nothing left to finalise.
 */
#include "sqlite/sqlite_query.h"

#include <sqlite3.h>

#include <cstring>

#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_raise.h"

namespace qorlog {

using sqlitelayer::RaiseLayer;
using sqlitelayer::RaiseWithErrorText;

CSqliteQuery::CSqliteQuery()
    : connection(nullptr), statement(nullptr), atEnd(true), columnCount(0), ownsStatement(false) {}

CSqliteQuery::CSqliteQuery(sqlite3* connection, sqlite3_stmt* statement, bool atEnd)
    : connection(connection),
      statement(statement),
      atEnd(atEnd),
      columnCount(sqlite3_column_count(statement)),
      ownsStatement(true) {}

CSqliteQuery& CSqliteQuery::operator=(CSqliteQuery&& source) noexcept {
  if (this == &source) return *this;
  // An exception leaving a noexcept function would end the process, so a failed release is dropped
  // here.
  try {
    ReleaseStatement();
  } catch (...) {
  }
  connection = source.connection;
  statement = source.statement;
  atEnd = source.atEnd;
  columnCount = source.columnCount;
  ownsStatement = source.ownsStatement;
  // Without this both cursors would finalise the same statement.
  source.statement = nullptr;
  return *this;
}

CSqliteQuery::~CSqliteQuery() {
  try {
    ReleaseStatement();
  } catch (...) {
  }
}

void CSqliteQuery::RequireStatement() const {
  if (statement == nullptr) RaiseLayer(sqlitelayer::kNoStatement);
}

bool CSqliteQuery::IsAtEnd() const {
  RequireStatement();
  return atEnd;
}

void CSqliteQuery::Advance() {
  RequireStatement();
  const int result = sqlite3_step(statement);
  if (result == SQLITE_DONE) {
    atEnd = true;
  } else if (result != SQLITE_ROW) {
    // The finalisation reports the real cause (the legacy interface's step only says "error").
    const int finalised = sqlite3_finalize(statement);
    statement = nullptr;
    RaiseWithErrorText(finalised, connection);
  }
}

// The first match wins: with columns id, name, id the name "id" gives 0. "ID" or a null name
// raises.
int32_t CSqliteQuery::ColumnIndex(const char* name) const {
  RequireStatement();
  if (name != nullptr) {
    for (int32_t i = 0; i < columnCount; ++i) {
      const char* column = sqlite3_column_name(statement, i);
      if (column != nullptr && std::strcmp(column, name) == 0) return i;
    }
  }
  RaiseLayer(sqlitelayer::kInvalidField);
}

const char* CSqliteQuery::ColumnText(const char* name) const {
  const int32_t index = ColumnIndex(name);
  return reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
}

bool CSqliteQuery::ColumnIsPlainText(const char* name) const {
  const int32_t index = ColumnIndex(name);
  if (sqlite3_column_type(statement, index) != SQLITE_TEXT) return false;
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  // The size is asked after the text, so it counts the UTF-8 bytes just returned. The five bytes
  // "ab\0cd" give strlen 2 against 5, hence false.
  const int bytes = sqlite3_column_bytes(statement, index);
  return text != nullptr && std::strlen(text) == static_cast<size_t>(bytes);
}

bool CSqliteQuery::ColumnIsInteger(const char* name) const {
  return sqlite3_column_type(statement, ColumnIndex(name)) == SQLITE_INTEGER;
}

int32_t CSqliteQuery::ColumnBytes(const char* name) const {
  return sqlite3_column_bytes(statement, ColumnIndex(name));
}

void CSqliteQuery::ReleaseStatement() {
  if (statement == nullptr || !ownsStatement) return;
  // sqlite3_finalize repeats the error of the statement's last failed run, so a release can raise
  // for an earlier step.
  const int finalised = sqlite3_finalize(statement);
  statement = nullptr;
  if (finalised != SQLITE_OK) RaiseWithErrorText(finalised, connection);
}

}  // namespace qorlog
