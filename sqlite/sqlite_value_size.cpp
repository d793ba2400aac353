#include "sqlite/sqlite_value_size.h"

#include <sqlite3.h>

#include <utility>

#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_raise.h"

namespace qorlog {

CSqliteValueSize::CSqliteValueSize(CSqliteDB& db, std::string table, std::string column)
    : connection(db.Handle()), table(std::move(table)), column(std::move(column)), blob(nullptr) {
  if (connection == nullptr) sqlitelayer::RaiseLayer(sqlitelayer::kDatabaseNotOpen);
}

CSqliteValueSize::~CSqliteValueSize() { Release(); }

void CSqliteValueSize::Release() {
  if (blob != nullptr) sqlite3_blob_close(blob);
  blob = nullptr;
}

int64_t CSqliteValueSize::Bytes(int64_t rowid) {
  const int result = blob != nullptr ? sqlite3_blob_reopen(blob, rowid)
                                     : sqlite3_blob_open(connection, "main", table.c_str(),
                                                         column.c_str(), rowid, 0, &blob);
  if (result != SQLITE_OK) {
    // A handle that failed to move is aborted: the next call opens a new one. After a failed
    // open the handle is null already.
    Release();
    sqlitelayer::RaiseWithErrorText(result, connection);
  }
  return sqlite3_blob_bytes(blob);
}

}  // namespace qorlog
