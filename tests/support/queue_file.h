// The queue database as the platform's other components see it: direct SQLite access, for the
// suites, benchmarks, fuzzers and helper processes that lay out rows (NULLs, BLOBs and long values
// included) and look at what is left. The table and its index on Type are created with the
// module's own statements (contract/names.h); a writer's own table is made through Exec. Rows are
// written by the hosts' one queue writer (hostkit/queue_writer.h): bound as parameters with their
// lengths, so zero bytes and quotes reach the table as they are.
//
// Opens its own connection on first use and closes it when it goes. A failure throws
// std::runtime_error naming the statement and SQLite's message (a test that meets one fails).
// One thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hostkit/queue_writer.h"

struct sqlite3;

namespace testsupport {

using Text = hostkit::QueueText;  // nullopt: SQL NULL
using Row = hostkit::QueueRow;

class QueueFile {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 10000;

  explicit QueueFile(std::string path, int busyTimeoutMs = kDefaultBusyTimeoutMs);
  ~QueueFile();
  QueueFile(const QueueFile&) = delete;
  QueueFile& operator=(const QueueFile&) = delete;

  const std::string& Path() const { return writer_.Path(); }
  // The table and its index on Type exactly as the module creates them.
  void CreateTable();
  void Exec(const std::string& sql);
  // One row, in a transaction of its own unless one is open; returns its rowid.
  int64_t Insert(const Row& row);
  // Every row in one transaction, in order; returns their rowids.
  std::vector<int64_t> InsertAll(const std::vector<Row>& rows);
  // `count` small rows of the type "other" (Guids "o1", "o2", ...) in one statement: a large
  // table of another type, which every statement of the store scans.
  void InsertOtherRows(int count);
  // Rows of auditTranslate in table order; `where` is an optional SQL condition.
  std::vector<Row> Rows(const std::string& where = "");
  int Count(const std::string& where = "");
  // The rowids still in the table.
  std::set<int64_t> RowIds();
  // The schema text of the object named `name`, or nullopt.
  Text SchemaOf(const std::string& name);
  // Closes the connection (it reopens on the next use).
  void Close();

 private:
  sqlite3* Db();
  [[noreturn]] void Fail(const std::string& problem) const;

  hostkit::QueueWriter writer_;
};

// `count` rows of `type` with Guids "<prefix>0", "<prefix>1", ... and Contents "<prefix>#<i>".
std::vector<Row> RowsOf(const std::string& type, const std::string& prefix, int count);

}  // namespace testsupport
