// The queue database as the components that fill it see it: direct SQLite access for the store's
// tests, to lay out rows (NULLs and long values included) and to look at what is left.
// Opens its own connection on first use and closes it when it goes. One thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace storetest {

using Text = std::optional<std::string>;  // nullopt: SQL NULL

struct Row {
  Text guid;
  Text type;
  Text content;
};

class QueueFile {
 public:
  explicit QueueFile(std::string path);
  ~QueueFile();
  QueueFile(const QueueFile&) = delete;
  QueueFile& operator=(const QueueFile&) = delete;

  // The table exactly as the module creates it.
  void CreateTable();
  void Exec(const std::string& sql);
  void Insert(const Row& row);
  // Rows of auditTranslate in table order; `where` is an optional SQL condition.
  std::vector<Row> Rows(const std::string& where = "");
  int Count(const std::string& where = "") { return static_cast<int>(Rows(where).size()); }
  // The schema text of the object named `name`, or nullopt.
  Text SchemaOf(const std::string& name);
  // Closes the connection (it reopens on the next use).
  void Close();

 private:
  sqlite3* Db();

  std::string path;
  sqlite3* db = nullptr;
};

// `count` rows of `type` with Guids "<prefix>0", "<prefix>1", ... and Contents "<prefix>#<i>".
std::vector<Row> RowsOf(const std::string& type, const std::string& prefix, int count);

}  // namespace storetest
