// The audit queue database as the platform's other components fill it: the file
// "AuditTranslate.db" in the parent folder of the system directory, table auditTranslate
// (Guid, Type, Content), texts in the ANSI code page.
//
// Writes go straight through SQLite: bound parameters, a busy time-out of 60000 ms (the module
// waits as long), and one transaction for a batch. One object owns one connection; use it on one
// thread at a time.
#pragma once

#include <memory>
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

class QueueDatabase {
 public:
  QueueDatabase();
  ~QueueDatabase();
  QueueDatabase(const QueueDatabase&) = delete;
  QueueDatabase& operator=(const QueueDatabase&) = delete;

  // The path the module uses: the platform's system directory cut after its last separator,
  // then "AuditTranslate.db" (the bare name when the system directory is unknown).
  static std::string ModulePath();

  // Opens (creating the file when it is missing) and creates the table the way the module does
  // when it is missing. False with `problem` set on failure.
  bool Open(const std::string& path, std::string* problem);
  // Inserts every record in one transaction: all or none. False with `problem` set on failure.
  bool Insert(const std::vector<QueuedRecord>& records, std::string* problem);
  // The number of rows of `type` in the table, -1 on failure.
  long CountRows(const platform::WideString& type);

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

// UTF-16 to the ANSI code page (UTF-8 on Linux).
std::string ToAnsi(const platform::WideString& text);

}  // namespace qorhost
