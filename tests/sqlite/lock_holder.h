// A second connection that holds a database file locked against readers and writers for its
// lifetime ("begin exclusive" ... "rollback"), for tests of waiting on a locked file. One thread.
#pragma once

#include <string>

#include "sqlite/sqlite_db.h"

namespace layertest {

class LockHolder {
 public:
  explicit LockHolder(const std::string& file) {
    db.OpenDatabase(file.c_str());
    db.ExecuteStatement("begin exclusive");
  }
  ~LockHolder() {
    try {
      db.ExecuteStatement("rollback");
    } catch (...) {
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  CSqliteDB db;
};

}  // namespace layertest
