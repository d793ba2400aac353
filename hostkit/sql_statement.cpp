#include "hostkit/sql_statement.h"

#include <sqlite3.h>

namespace hostkit {

SqlStatement::SqlStatement(sqlite3* db, const std::string& sql)
    : prepareCode_(db != nullptr ? sqlite3_prepare_v2(db, sql.c_str(), -1, &handle_, nullptr)
                                 : SQLITE_MISUSE) {
  if (prepareCode_ != SQLITE_OK) {
    sqlite3_finalize(handle_);
    handle_ = nullptr;
  } else if (handle_ == nullptr) {
    prepareCode_ = SQLITE_MISUSE;  // no statement in the text (empty, or a comment)
  }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(handle_); }

bool SqlStatement::Bind(int index, const QueueText& value, bool blob) {
  if (handle_ == nullptr) return false;
  if (!value.has_value()) return sqlite3_bind_null(handle_, index) == SQLITE_OK;
  const int size = static_cast<int>(value->size());
  const int rc = blob ? sqlite3_bind_blob(handle_, index, value->data(), size, SQLITE_TRANSIENT)
                      : sqlite3_bind_text(handle_, index, value->data(), size, SQLITE_TRANSIENT);
  return rc == SQLITE_OK;
}

int SqlStatement::Step() { return handle_ != nullptr ? sqlite3_step(handle_) : prepareCode_; }

void SqlStatement::Reset() {
  if (handle_ != nullptr) sqlite3_reset(handle_);
}

int SqlStatement::ColumnCount() const {
  return handle_ != nullptr ? sqlite3_column_count(handle_) : 0;
}

QueueText SqlStatement::Column(int index) const {
  if (handle_ == nullptr || sqlite3_column_type(handle_, index) == SQLITE_NULL) {
    return std::nullopt;
  }
  // The blob accessor hands TEXT over as its bytes and numbers as their text.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(handle_, index));
  const int size = sqlite3_column_bytes(handle_, index);
  return bytes != nullptr ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

bool SqlStatement::ColumnIsBlob(int index) const { return ColumnType(index) == SQLITE_BLOB; }

int SqlStatement::ColumnType(int index) const {
  return handle_ != nullptr ? sqlite3_column_type(handle_, index) : SQLITE_NULL;
}

int64_t SqlStatement::ColumnInt64(int index) const {
  return handle_ != nullptr ? sqlite3_column_int64(handle_, index) : 0;
}

}  // namespace hostkit
