#include "tests/support/lock_holder.h"

#include <exception>

namespace testsupport {

LockHolder::LockHolder(const std::string& file, int busyTimeoutMs)
    : connection_(file, busyTimeoutMs) {
  connection_.Exec("begin exclusive");
}

LockHolder::~LockHolder() {
  try {
    connection_.Exec("rollback");
  } catch (const std::exception&) {
    // The connection goes with the object, and its lock with it.
  }
}

}  // namespace testsupport
