// How a connection waits for a lock that another connection or process holds.
//
// CSqliteDB installs a CSqliteBusyWait as the busy handler of every connection it opens (in place
// of sqlite3_busy_timeout). When SQLite finds the database locked it asks the handler whether to
// try again; the handler waits in steps of kStepMs and retries, until one of:
//   - the time waited for this one lock reaches `waitMs` (60000 by default): SQLite then reports
//     SQLITE_BUSY. Every step counts as at least kStepMs, and as longer when the clock says it
//     took longer, so one lock is waited for at most waitMs plus one step's overshoot, and the
//     number of steps is at most waitMs / kStepMs rounded up;
//   - `keepWaiting` is set and reads false before a step: the wait ends at once, also before the
//     first step. This is how a stopping thread gets out of a long wait within one step.
// The same flag stops work that is not waiting: when it is set, Install also makes this object
// the connection's progress handler, which SQLite asks every kProgressOps virtual machine steps
// whether to go on; once the flag reads false the statement being stepped (a scan of a large
// table, a deletion) ends with SQLITE_INTERRUPT and what it changed is rolled back.
// `sleep` is the seam for tests: null sleeps on the real clock.
//
// Called on the thread that uses the connection; `keepWaiting` may be cleared from any thread.
// Owns nothing: the flag and the sleep context are borrowed and must outlive the connection.
#pragma once

#include <atomic>
#include <cstdint>

struct sqlite3;

namespace qorlog {

// Sleeps about `milliseconds` and returns how many milliseconds passed.
using SqliteSleepFn = int32_t (*)(void* context, int32_t milliseconds);

struct SqliteBusyPolicy {
  // Longest wait for one lock, in milliseconds; 0 or less: give up at once.
  int32_t waitMs = 60000;
  // Null: wait the full time. Otherwise read before every step; false ends the wait.
  const std::atomic<bool>* keepWaiting = nullptr;
  // Null: the real clock.
  SqliteSleepFn sleep = nullptr;
  void* sleepContext = nullptr;
};

class CSqliteBusyWait {
 public:
  static constexpr int32_t kStepMs = 5;
  // Virtual machine steps between two looks at `keepWaiting` while a statement runs: a few
  // microseconds of work, so a stop reaches a scan within far less than a millisecond.
  static constexpr int kProgressOps = 1000;

  explicit CSqliteBusyWait(const SqliteBusyPolicy& policy);
  CSqliteBusyWait(const CSqliteBusyWait&) = delete;
  CSqliteBusyWait& operator=(const CSqliteBusyWait&) = delete;

  // Makes this object the busy handler of `connection`, and its progress handler when the policy
  // has a `keepWaiting` flag; it must outlive the connection's use.
  void Install(sqlite3* connection);

  // One decision of SQLite's busy callback: `attempt` counts the earlier calls for the same lock
  // (0 on the first). Waits one step and returns true to retry, or returns false to give up.
  bool WaitOnce(int attempt);

  int32_t WaitMs() const { return policy.waitMs; }

 private:
  static int Callback(void* self, int attempt);
  // Non-zero (interrupt the statement) once `keepWaiting` reads false.
  static int Progress(void* self);

  SqliteBusyPolicy policy;
  int64_t waitedMs;  // for the lock being waited for; restarts at attempt 0
};

}  // namespace qorlog
