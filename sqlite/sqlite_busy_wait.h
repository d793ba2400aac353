// How a connection waits for a lock that another connection or process holds.
//
// CSqliteDB installs a CSqliteBusyWait as the busy handler of every connection it opens (in place
// of sqlite3_busy_timeout). When SQLite finds the database locked it asks the handler whether to
// try again; the handler waits in steps of kStepMs and retries, until one of:
//   - the time waited for this one lock reaches `waitMs` (60000 by default): SQLite then reports
//     SQLITE_BUSY. Every step counts as at least kStepMs, and as longer when the clock says it
//     took longer, so one lock is waited for at most waitMs plus one step's overshoot, and the
//     number of steps is at most waitMs / kStepMs rounded up;
//   - the connection's stop is requested (seen before each step, also before the first).
// With a stop, Install also makes this object the connection's progress handler, so that a
// statement being stepped ends with SQLITE_INTERRUPT (its changes rolled back) once the stop is
// requested. The policy says only how long and on which clock to wait; the stop comes beside it,
// from the connection's owner (sqlite_stop.h reads it). `sleep` is the seam for tests: null
// sleeps on the real clock.
//
// Called on the thread that uses the connection; the stop may be requested from any thread.
// Owns nothing: the stop token and the sleep context are borrowed and must outlive the connection.
#pragma once

#include <cstdint>

#include "platform/stop_token.h"

struct sqlite3;

namespace qorlog {

// Sleeps about `milliseconds` and returns how many milliseconds passed.
using SqliteSleepFn = int32_t (*)(void* context, int32_t milliseconds);

struct SqliteBusyPolicy {
  // Longest wait for one lock, in milliseconds; 0 or less: give up at once.
  int32_t waitMs = 60000;
  // Null: the real clock.
  SqliteSleepFn sleep = nullptr;
  void* sleepContext = nullptr;
};

class CSqliteBusyWait {
 public:
  static constexpr int32_t kStepMs = 5;
  // Virtual machine steps between two looks at the stop while a statement runs: a few
  // microseconds of work, so a stop reaches a scan within far less than a millisecond.
  static constexpr int kProgressOps = 1000;

  // Waits as `policy` says until `stop` (null: none) is requested. The stop is looked at before
  // every step and while a statement runs; once requested, the wait and the statement end.
  CSqliteBusyWait(const SqliteBusyPolicy& policy, const platform::StopToken* stop);
  CSqliteBusyWait(const CSqliteBusyWait&) = delete;
  CSqliteBusyWait& operator=(const CSqliteBusyWait&) = delete;

  // Makes this object the busy handler of `connection`, and its progress handler when it has a
  // stop; it must outlive the connection's use.
  void Install(sqlite3* connection);

  // One decision of SQLite's busy callback: `attempt` counts the earlier calls for the same lock
  // (0 on the first). Waits one step and returns true to retry, or returns false to give up.
  bool WaitOnce(int attempt);

  const platform::StopToken* Stop() const { return stop; }

 private:
  static int Callback(void* self, int attempt);
  // Non-zero (interrupt the statement) once the stop is requested.
  static int Progress(void* self);

  SqliteBusyPolicy policy;
  const platform::StopToken* stop;  // borrowed; null: none
  int64_t waitedMs;                 // for the lock being waited for; restarts at attempt 0
};

}  // namespace qorlog
