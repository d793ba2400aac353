// A second connection that holds a database file locked against readers and writers for its
// lifetime ("begin exclusive" ... "rollback"), for tests and benchmarks of waiting on a locked
// file, and for queue_filler's lock mode. The constructor throws when it cannot take the lock.
// One thread.
#pragma once

#include <string>

#include "tests/support/queue_file.h"

namespace testsupport {

class LockHolder {
 public:
  explicit LockHolder(const std::string& file,
                      int busyTimeoutMs = QueueFile::kDefaultBusyTimeoutMs);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  QueueFile connection_;
};

}  // namespace testsupport
