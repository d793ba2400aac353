#include "sqlite/sqlite_busy_wait.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sqlite/sqlite_stop.h"

namespace qorlog {

namespace {

int32_t SleepOnClock(void*, int32_t milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  const auto passed = std::chrono::steady_clock::now() - start;
  return static_cast<int32_t>(std::chrono::ceil<std::chrono::milliseconds>(passed).count());
}

}  // namespace

CSqliteBusyWait::CSqliteBusyWait(const SqliteBusyPolicy& policy, const platform::StopToken* stop)
    : policy(policy), stop(stop), waitedMs(0) {
  if (this->policy.sleep == nullptr) {
    this->policy.sleep = SleepOnClock;
    this->policy.sleepContext = nullptr;
  }
}

void CSqliteBusyWait::Install(sqlite3* connection) {
  sqlite3_busy_handler(connection, &CSqliteBusyWait::Callback, this);
  // The stop's interrupt: a running statement ends once the stop is asked.
  if (stop != nullptr) {
    sqlite3_progress_handler(connection, kProgressOps, &CSqliteBusyWait::Progress, this);
  }
}

bool CSqliteBusyWait::WaitOnce(int attempt) {
  if (attempt == 0) waitedMs = 0;
  const int64_t remaining = policy.waitMs - waitedMs;
  if (remaining <= 0) return false;
  if (StopRequested(stop)) return false;
  const int32_t step = static_cast<int32_t>(std::min<int64_t>(kStepMs, remaining));
  const int32_t passed = policy.sleep(policy.sleepContext, step);
  waitedMs += std::max(passed, step);
  return true;
}

int CSqliteBusyWait::Callback(void* self, int attempt) {
  return static_cast<CSqliteBusyWait*>(self)->WaitOnce(attempt) ? 1 : 0;
}

int CSqliteBusyWait::Progress(void* self) {
  return StopRequested(static_cast<CSqliteBusyWait*>(self)->stop) ? 1 : 0;
}

}  // namespace qorlog
