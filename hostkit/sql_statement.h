// One prepared SQLite statement of a host (the queue writer, the test kit, the host simulator),
// finalised when it goes: values bound with their lengths (so zero bytes, quotes and BLOBs reach
// the table as they are), stepped, reset for the next row, and its columns read back as bytes.
// A statement that failed to prepare (or was given no connection) reports it through Prepared()
// and Code(), and every step of it fails. Used on its connection's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace hostkit {

using QueueText = std::optional<std::string>;  // nullopt: SQL NULL

class SqlStatement {
 public:
  // Prepares `sql` on `db` (null: not prepared, as after SQLITE_MISUSE).
  SqlStatement(sqlite3* db, const std::string& sql);
  ~SqlStatement();
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  bool Prepared() const { return handle_ != nullptr; }
  // SQLite's result of the preparation.
  int Code() const { return prepareCode_; }

  // Binds parameter `index` (from 1): NULL for nullopt, else the bytes as TEXT, or as a BLOB.
  bool Bind(int index, const QueueText& value, bool blob = false);
  // SQLITE_ROW, SQLITE_DONE or SQLite's error code.
  int Step();
  // Ready for the next step; the bindings stay.
  void Reset();

  int ColumnCount() const;
  // Column `index` (from 0) of the current row: nullopt for NULL, else its bytes (a number as
  // SQLite writes it as text).
  QueueText Column(int index) const;
  bool ColumnIsBlob(int index) const;
  // SQLite's storage class of column `index` (SQLITE_INTEGER ... SQLITE_NULL).
  int ColumnType(int index) const;
  int64_t ColumnInt64(int index) const;

 private:
  sqlite3_stmt* handle_ = nullptr;
  int prepareCode_;
};

}  // namespace hostkit
