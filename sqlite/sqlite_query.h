// CSqliteQuery: a forward-only cursor over one prepared statement.
//
// Made by CSqliteDB::RunQuery, which hands it out on its first row or at its end; a default
// cursor is empty. The caller asks IsAtEnd before each row, reads columns by name with
// ColumnText and steps with Advance. The cursor owns the statement it was made with and
// finalises it on ReleaseStatement, on a transfer into it, and in its destructor; it borrows the
// connection (never closes it) and must be released before that connection is closed.
// Copying is deleted; the only assignment is the transfer (move assignment), which empties the
// source's statement. Every failure raises CSqliteException; the destructor never raises.
// An empty cursor (no statement: a default one, one released, one whose step failed, the source
// of a transfer) raises on IsAtEnd, Advance and every column reader.
//
// One thread at a time, the thread that uses the connection.
#pragma once

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace qorlog {

class CSqliteDB;

class CSqliteQuery {
 public:
  // An empty cursor: no statement, at end.
  CSqliteQuery();
  CSqliteQuery(const CSqliteQuery&) = delete;
  CSqliteQuery& operator=(const CSqliteQuery&) = delete;
  // The transfer: releases this cursor's own statement (dropping any failure), then takes over
  // the source's connection, statement, end flag, column count and ownership. The source's
  // statement becomes null; its other fields stay.
  CSqliteQuery& operator=(CSqliteQuery&& source) noexcept;
  // ReleaseStatement, every failure dropped.
  virtual ~CSqliteQuery();

  // True once a step has reported that no further row follows.
  bool IsAtEnd() const;
  // Steps to the next row. A failed step finalises the statement (the cursor is empty after it)
  // and raises the finalisation's code with the connection's error text.
  void Advance();
  // Index (from 0) of the first result column whose name equals `name` byte for byte.
  int32_t ColumnIndex(const char* name) const;
  // The text of that column in the current row, or null for SQL NULL. Owned by the library:
  // valid until the cursor steps, releases its statement or goes away.
  const char* ColumnText(const char* name) const;
  // True when that column's value in the current row is stored as an SQL text holding no zero
  // byte: then ColumnText gives all of it, and a string literal of those bytes compares equal to
  // it. False for NULL, BLOB and numeric values and for a text with a zero byte inside. Ask
  // before ColumnText reads the column, which may convert the value it reads.
  bool ColumnIsPlainText(const char* name) const;
  // True when that column's value in the current row is stored as an SQL integer: its text form
  // (ColumnText) is then a decimal numeric literal that compares equal to it under any column
  // affinity. Ask before ColumnText.
  bool ColumnIsInteger(const char* name) const;
  // The size in bytes of that column's value in the current row as ColumnText would give it,
  // terminator not counted; 0 for NULL. Cheap for texts and BLOBs (no copy is made), so a caller
  // can refuse a value before reading it.
  int32_t ColumnBytes(const char* name) const;
  // Finalises an owned statement (the cursor is empty afterwards, also when that fails and
  // raises); does nothing when the cursor holds no statement or does not own it.
  void ReleaseStatement();

 private:
  friend class CSqliteDB;
  // A cursor over `statement` of `connection`, owned, positioned as the first step left it.
  CSqliteQuery(sqlite3* connection, sqlite3_stmt* statement, bool atEnd);

  void RequireStatement() const;

  sqlite3* connection;      // borrowed from the CSqliteDB
  sqlite3_stmt* statement;  // null: an empty cursor
  bool atEnd;               // a step has reported that no row follows
  int32_t columnCount;      // of the statement's result, for the name lookups
  bool ownsStatement;       // the cursor finalises the statement (one made by RunQuery)
};

}  // namespace qorlog
