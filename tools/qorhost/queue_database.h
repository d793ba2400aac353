// The audit queue database as `run`, `enqueue` and `demo` see it: records queued in UTF-16 go
// through the hosts' one queue writer (hostkit/queue_writer.h), converted to the ANSI code page,
// all of a batch in one transaction, with the module's busy time-out (60000 ms) and its wait
// reported through the busy hook; and the rows of a type counted or keyed. Every problem is one
// line that names the file. One object owns one connection; use it on one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostkit/queue_writer.h"
#include "platform/utf.h"

namespace qorhost {

// One queued record, in UTF-16; converted to the ANSI code page on the way in.
struct QueuedRecord {
  platform::WideString guid;
  platform::WideString type;
  platform::WideString content;
};

using hostkit::BusyHook;

class QueueDatabase {
 public:
  QueueDatabase();
  ~QueueDatabase();
  QueueDatabase(const QueueDatabase&) = delete;
  QueueDatabase& operator=(const QueueDatabase&) = delete;

  // Opens (creating the file when it is missing) and creates the table the way the module does
  // when it is missing. False with `problem` set on failure.
  bool Open(const std::string& path, std::string* problem);
  // Whether the module can take rows from the open file: SQLite opened it for writing, and its
  // folder takes a new file (the journal of a deletion). False with `problem` saying why not.
  bool Writable(std::string* problem);
  // Inserts every record in one transaction: all or none. False with `problem` set on failure.
  bool Insert(const std::vector<QueuedRecord>& records, std::string* problem);
  // The number of rows of `type` in the table, -1 on failure. A row's Type counts as text
  // whatever its storage class, and compares exactly.
  long CountRows(const platform::WideString& type);
  // Adds every row of `type` to `rows`, by a key (its rowid and Guid) that tells the rows of two
  // calls apart, with its Content (from the ANSI code page): so the rows that left the table
  // between them can be told. False on failure.
  bool Rows(const platform::WideString& type, std::map<std::string, platform::WideString>* rows);
  // Deletes the rows of `records` (each matched by its Guid and Type) in one transaction; the
  // number of rows deleted, -1 on failure (then none is).
  long Remove(const std::vector<QueuedRecord>& records);
  // Set before Open.
  void SetBusyHook(BusyHook hook, void* context) {
    busyHook_ = hook;
    busyContext_ = context;
  }

 private:
  std::unique_ptr<hostkit::QueueWriter> writer_;
  BusyHook busyHook_ = nullptr;
  void* busyContext_ = nullptr;
};

// UTF-16 to the ANSI code page (UTF-8 on Linux), and back.
std::string ToAnsi(const platform::WideString& text);
platform::WideString FromAnsi(const std::string& ansi);

}  // namespace qorhost
