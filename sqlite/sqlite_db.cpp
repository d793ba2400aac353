#include "sqlite/sqlite_db.h"

#include <sqlite3.h>

#include <string>

#include "platform/ansi_path.h"
#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_raise.h"
#include "sqlite/sqlite_stop.h"

namespace qorlog {

using sqlitelayer::Raise;
using sqlitelayer::RaiseLayer;
using sqlitelayer::RaiseWithErrorText;

CSqliteDB::CSqliteDB() : CSqliteDB(SqliteBusyPolicy()) {}

CSqliteDB::CSqliteDB(const SqliteBusyPolicy& busyPolicy, const platform::StopToken* stop)
    : connection(nullptr), busyWait(busyPolicy, stop) {}

CSqliteDB::~CSqliteDB() { CloseDatabase(); }

void CSqliteDB::OpenDatabase(const char* fileName) {
  // The path is ANSI, as everything that the module gives the database; SQLite reads UTF-8.
  const std::string utf8 = fileName != nullptr ? platform::AnsiPathToUtf8(fileName) : "";
  const int result = sqlite3_open(fileName != nullptr ? utf8.c_str() : nullptr, &connection);
  if (result != SQLITE_OK) RaiseWithErrorText(result, connection);
  // The busy wait, and the stop's interrupt of a running statement.
  busyWait.Install(connection);
}

void CSqliteDB::CloseDatabase() {
  if (connection != nullptr) {
    sqlite3_close(connection);
    // Clearing the handle lets the destructor run after an explicit close without closing twice.
    connection = nullptr;
  }
}

bool CSqliteDB::IsReadOnly() const {
  RequireConnection();
  return sqlite3_db_readonly(connection, "main") == 1;
}

bool CSqliteDB::InTransaction() const {
  return connection != nullptr && sqlite3_get_autocommit(connection) == 0;
}

bool CSqliteDB::StopRequested() const { return qorlog::StopRequested(busyWait.Stop()); }

const char* CSqliteDB::ErrorText() const {
  if (connection == nullptr) return "";
  const char* text = sqlite3_errmsg(connection);
  return text != nullptr ? text : "";
}

void CSqliteDB::RequireConnection() const {
  if (connection == nullptr) RaiseLayer(sqlitelayer::kDatabaseNotOpen);
}

int32_t CSqliteDB::ExecuteStatement(const char* sql) {
  RequireConnection();
  char* errorText = nullptr;
  const int result = sqlite3_exec(connection, sql, nullptr, nullptr, &errorText);
  if (result == SQLITE_OK) return sqlite3_changes(connection);
  // The exception formats its own copy of the text, so SQLite's buffer can be freed before the
  // throw.
  CSqliteException failure(result, errorText);
  if (errorText != nullptr) sqlite3_free(errorText);
  throw failure;
}

sqlite3_stmt* CSqliteDB::PrepareStatement(const char* sql) {
  RequireConnection();
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sql == nullptr) Raise(SQLITE_MISUSE, "");
  // With -1 the text is read up to its terminator. The tail is not looked at, so statements after
  // the first are not run.
  const int result = sqlite3_prepare(connection, sql, -1, &statement, &tail);
  if (result != SQLITE_OK) Raise(result, "");
  // A text of only blanks or comments prepares to no statement: nothing to step.
  if (statement == nullptr) Raise(SQLITE_MISUSE, "");
  return statement;
}

CSqliteQuery CSqliteDB::RunQuery(const char* sql) {
  RequireConnection();
  sqlite3_stmt* statement = PrepareStatement(sql);
  const int result = sqlite3_step(statement);
  if (result != SQLITE_DONE && result != SQLITE_ROW) {
    // Under the legacy prepare a failed step may return only the generic SQLITE_ERROR; finalising
    // yields the specific code. It also has to come before the raise, which would otherwise leave
    // the statement allocated.
    const int finalised = sqlite3_finalize(statement);
    RaiseWithErrorText(finalised, connection);
  }
  // The first step is already spent, so the flag tells the cursor where it stands: true when no
  // row came back, false when a row is waiting to be read.
  return CSqliteQuery(connection, statement, result == SQLITE_DONE);
}

int32_t CSqliteDB::Changes() const {
  RequireConnection();
  return sqlite3_changes(connection);
}

}  // namespace qorlog
