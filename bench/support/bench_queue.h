// A queue database for the store's benchmarks: a fresh folder that stands for the Windows
// directory (QORHOOK_SYSTEM_DIR points inside it), the table, and fast bulk inserts. Removed with
// its folder when it goes. One thread.
#pragma once

#include <string>

struct sqlite3;

namespace storebench {

class BenchQueue {
 public:
  BenchQueue();
  ~BenchQueue();
  BenchQueue(const BenchQueue&) = delete;
  BenchQueue& operator=(const BenchQueue&) = delete;

  const std::string& File() const { return file; }
  // `count` rows of `type` in one transaction; Guids "<type>-<serial>", Contents of ~300 bytes.
  void Insert(const std::string& type, int count);
  // The same with the records' Type item `itemType`, so that they reach a handler of that type.
  void Insert(const std::string& type, int count, const std::string& itemType);
  int Count();

 private:
  std::string folder;
  std::string file;
  sqlite3* db = nullptr;
  long serial = 0;
};

}  // namespace storebench
