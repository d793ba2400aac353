// CSqliteStatement: one prepared statement whose values are bound as parameters, stepped row by
// row by its owner; CSqliteValue: a copy of one column value that keeps its type and bytes.
//
// The queue store names the rows it reads by values bound here, never spliced into SQL text, and
// binds a value it read back unchanged (a CSqliteValue), so that a comparison with `is` matches
// exactly what the table held, whatever its type or text encoding.
//
// The statement is prepared with sqlite3_prepare_v2 (a failed step reports its own code), owned
// and finalised by this object; it borrows the connection, which must outlive it. Every failure
// raises CSqliteException with the code and the connection's error text; destructors never raise.
// Neither copyable nor movable. One thread at a time, the thread that uses the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace qorlog {

class CSqliteDB;

class CSqliteValue {
 public:
  CSqliteValue() = default;
  CSqliteValue(CSqliteValue&& source) noexcept;
  CSqliteValue& operator=(CSqliteValue&& source) noexcept;
  CSqliteValue(const CSqliteValue&) = delete;
  CSqliteValue& operator=(const CSqliteValue&) = delete;
  ~CSqliteValue();

  // The value's text form for a line: at most `most` bytes, up to its first zero byte; "NULL"
  // for SQL NULL.
  std::string Printable(size_t most) const;

 private:
  friend class CSqliteStatement;
  sqlite3_value* value = nullptr;  // owned copy (sqlite3_value_dup); null: SQL NULL
};

class CSqliteStatement {
 public:
  // Prepares the first statement of `sql` on the open connection `db`.
  CSqliteStatement(CSqliteDB& db, const char* sql);
  CSqliteStatement(const CSqliteStatement&) = delete;
  CSqliteStatement& operator=(const CSqliteStatement&) = delete;
  ~CSqliteStatement();

  // Parameters count from 1. A text is copied, at its real length (zero bytes included).
  void BindText(int index, const std::string& text);
  void BindInt64(int index, int64_t value);
  void BindValue(int index, const CSqliteValue& value);

  // One step: true when it stands on a row, false when the statement has run to its end.
  bool Step();
  // Ready to run again with the same bindings; a failure of the last step is not raised again.
  void Reset();

  // The current row's columns, counting from 0: the SQLite type (SQLITE_INTEGER ... SQLITE_NULL),
  // the integer, the text (null for SQL NULL; valid until the next step), its bytes, and a copy
  // of the value. Ask the type and take the copy before the text, which may convert the value.
  int ColumnType(int index) const;
  int64_t ColumnInt64(int index) const;
  const char* ColumnText(int index) const;
  int32_t ColumnBytes(int index) const;
  CSqliteValue ColumnValue(int index) const;

 private:
  void Check(int result) const;

  sqlite3* connection;
  sqlite3_stmt* statement;
};

}  // namespace qorlog
