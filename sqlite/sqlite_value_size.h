// CSqliteValueSize: the sizes of the TEXT or BLOB values of one column of a table with row ids,
// row by row, learnt through one sqlite3_blob_open moved from row to row (sqlite3_blob_reopen),
// which reads each row's header but not its value: a value too large to load can be measured,
// and no statement is compiled again for each row.
//
// Borrows the open connection, which must outlive it; while it holds a row the connection holds
// a read on the file, released by Release or the destructor. Every failure raises
// CSqliteException with the code and the connection's error text. One thread at a time.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_blob;

namespace qorlog {

class CSqliteDB;

class CSqliteValueSize {
 public:
  CSqliteValueSize(CSqliteDB& db, std::string table, std::string column);
  CSqliteValueSize(const CSqliteValueSize&) = delete;
  CSqliteValueSize& operator=(const CSqliteValueSize&) = delete;
  ~CSqliteValueSize();

  // The size in bytes of the value in the row `rowid` (in the database's own encoding). Raises
  // when the row has no such value (NULL or a number: ask its type first), the table has no row
  // id, or the read fails; the next call starts afresh.
  int64_t Bytes(int64_t rowid);
  // Lets go of the row held.
  void Release();

 private:
  sqlite3* connection;
  const std::string table;
  const std::string column;
  sqlite3_blob* blob;  // null: none open
};

}  // namespace qorlog
