// The audit poller: one background thread that drains the queue database for every watched type
// and hands each stored record to the log handler registry, as the live event does.
//
// StartPoller (end of Load) and StopPoller (in Unload) run on the host's thread; the thread runs
// CAuditPoller::PollLoop. Pacing: 1000 ms after each type that had records, then 5000 ms at the
// end of a pass that found records, 10000 ms after one that found none. StopPoller clears the
// watcher's keep-polling flag, which ends any pause, busy wait or running statement of the store
// at once (the flag is the stop token the fetch hands to the store), and waits for the thread to
// end; the thread looks at the flag before each pass and each type, and delivers every record the
// store has already taken from the queue (the store deletes no row once the stop is asked, and
// returns only the rows it deleted). So Unload takes at most one busy step, a few milliseconds of
// a statement, and the callbacks of the batch in hand. Once StopPoller has returned the thread no
// longer exists, so the module may be unloaded at once.
//
// StopPoller called on the poller thread itself (from a stored record's callback) does not wait
// for itself: the thread ends by itself after the batch's deliveries, and frees its watcher (see
// CLogTypeWatcher::DestroyInstance); the next StartPoller or StopPoller made on another thread
// waits for it. StartPoller while a thread runs starts no second one.
//
// How the thread fetches and pauses is chosen at link time (poller_pace.h): the module links the
// queue store and the stop event (poller_pace.cpp); test programs link a version that takes
// replacements (poller_seams.h).
#pragma once

#include <cstdint>

#include "auditqueue/log_type_watcher.h"
#include "contract/qor_abi.h"

void StartPoller();
void StopPoller();

// Pause lengths, in milliseconds.
enum : uint32_t {
  kPauseAfterType = 1000,
  kPauseAfterBusyPass = 5000,
  kPauseAfterIdlePass = 10000,
};

// The poller's side of the watcher: its thread and its passes. Only StartPoller and StopPoller
// (and the tests' access in poller_seams.cpp) use it.
class CAuditPoller {
 public:
  static void Start();
  static void Stop();

 private:
  friend struct PollerTestAccess;

  static uint32_t QOR_CALL ThreadProc(void* parameter);
  // The thread's body: passes over the watched types until the watcher's stop.
  static uint32_t PollLoop(CLogTypeWatcher& watcher);
  // Pauses `milliseconds` or until the stop; true when the poller may go on.
  static bool Pause(CLogTypeWatcher& watcher, uint32_t milliseconds);
};
