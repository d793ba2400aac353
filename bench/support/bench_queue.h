// A queue database for the benchmarks: a fresh folder that stands for the Windows directory
// (QORHOOK_SYSTEM_DIR points inside it), the table, and bulk inserts. Removed with its folder when
// it goes. One thread.
#pragma once

#include <string>

#include "contract/names.h"
#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"

namespace storebench {

class BenchQueue {
 public:
  BenchQueue();
  BenchQueue(const BenchQueue&) = delete;
  BenchQueue& operator=(const BenchQueue&) = delete;

  const std::string& File() const { return dir_.DatabasePath(); }
  // `count` rows of `type` in one transaction; Guids "<type>-<serial>", Contents of ~300 bytes.
  void Insert(const std::string& type, int count);
  // The same with the records' Type item `itemType`, so that they reach a handler of that type.
  void Insert(const std::string& type, int count, const std::string& itemType);
  // `count` small rows of another type, in one statement.
  void InsertOtherRows(int count) { queue_.InsertOtherRows(count); }
  // The table as a writer makes it that has no index on Type: every pass and every fetch of
  // the module then scans the whole table.
  void DropTypeIndex() { queue_.Exec("drop index if exists " QOR_QUEUE_TABLE "Type"); }
  int Count() { return queue_.Count(); }

 private:
  testsupport::TempDir dir_;
  testsupport::QueueFile queue_{dir_.DatabasePath()};
  long serial_ = 0;
};

}  // namespace storebench
