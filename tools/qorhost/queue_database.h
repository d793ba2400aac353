// The audit queue database as the platform's other components fill it: the file
// "AuditTranslate.db" in the parent folder of the system directory, table auditTranslate
// (Guid, Type, Content), texts in the ANSI code page.
//
// Writes go straight through SQLite: bound parameters, a busy time-out of 60000 ms (the module
// waits as long), and one transaction for a batch. While another connection holds the file
// locked, the wait hook (when set) is told how long the wait has lasted, about every 50 ms. Every
// problem is one line that names the file. One object owns one connection; use it on one thread
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/utf.h"

struct sqlite3;

namespace qorhost {

// One queued record, in UTF-16; converted to the ANSI code page on the way in.
struct QueuedRecord {
  platform::WideString guid;
  platform::WideString type;
  platform::WideString content;
};

// Called on the waiting thread while the database is locked: `waitedMs` since the wait began, at
// most `limitMs`. It must not throw.
using BusyHook = void (*)(void* context, int64_t waitedMs, int64_t limitMs);

class QueueDatabase {
 public:
  static constexpr int64_t kBusyTimeoutMs = 60000;

  QueueDatabase();
  ~QueueDatabase();
  QueueDatabase(const QueueDatabase&) = delete;
  QueueDatabase& operator=(const QueueDatabase&) = delete;

  // Opens (creating the file when it is missing) and creates the table the way the module does
  // when it is missing. False with `problem` set on failure.
  bool Open(const std::string& path, std::string* problem);
  // Inserts every record in one transaction: all or none. False with `problem` set on failure.
  bool Insert(const std::vector<QueuedRecord>& records, std::string* problem);
  // The number of rows of `type` in the table, -1 on failure.
  long CountRows(const platform::WideString& type);
  // Adds a key for every row of `type` (its rowid and Guid) to `keys`: the rows of two calls
  // compare by key, so that the rows that left the table between them can be counted. False on
  // failure.
  bool RowKeys(const platform::WideString& type, std::multiset<std::string>* keys);
  // Set before Open.
  void SetBusyHook(BusyHook hook, void* context) {
    busyHook_ = hook;
    busyContext_ = context;
  }

 private:
  static int OnBusy(void* self, int count);
  bool Exec(const char* sql, std::string* problem);
  std::string Failure(const std::string& what) const;

  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> db_;
  std::string path_;
  BusyHook busyHook_ = nullptr;
  void* busyContext_ = nullptr;
  int64_t busySinceMs_ = 0;
};

// UTF-16 to the ANSI code page (UTF-8 on Linux).
std::string ToAnsi(const platform::WideString& text);

}  // namespace qorhost
