// The audit poller: one background thread that drains the queue database for every watched type
// and hands each stored record to the log handler registry, as the live event does.
//
// CAuditPoller is the module's one poller object. It owns its thread (platform::Thread), its
// stop, the thread's identity, and the threads that were stopped and end by themselves. The
// watcher it polls is the one in place when the thread starts; when Unload drops that watcher
// while the thread still uses it, the poller keeps it until the thread has ended. How the thread
// fetches and pauses is the pace handed to Start (poller_pace.h): the module's is StorePace().
//
// Pacing: 1000 ms after each type that had records, then 5000 ms at the end of a pass that found
// records, 10000 ms after one that found none.
//
// The stop, told here once. The poller has one platform::StopToken, `stop`: Stop requests it
// (from any thread), Start takes it back. The poller hands it by reference to its pace, the pace
// to the store's fetch, the fetch through the busy policy to every connection it opens. Once it
// is requested a pause ends at once, a wait for a locked file gives up within one step, a running
// statement is interrupted, and no further row is deleted; the thread looks at it before each
// pass and each type, and still delivers the one record whose row the store has just deleted.
// So a thread ends within about one record's delivery of its stop.
//
// Stop moves the thread among the stopped ones; WaitForStoppedThreads waits for every stopped
// thread but the caller's own, so any number of callers on any threads may stop and wait at
// once, and none returns before the threads it saw stopped have ended. Start waits for them too,
// so that no two threads ever poll at once. A stop made on the poller thread itself (from a
// stored record's callback) does not wait for itself: the thread ends once that callback has
// returned, and the next caller on another thread waits for it. A start made on a stopped thread itself takes that
// thread back into service (with the pace it had) instead of starting a second one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller_pace.h"
#include "contract/qor_abi.h"
#include "platform/kernel.h"
#include "platform/mutex.h"
#include "platform/stop_token.h"
#include "platform/thread.h"

namespace qorlog {

// Start, then wait, on the module's poller: what the shell's Load and Unload do (with their own
// ordering besides). StartPoller waits for stopped threads first; StopPoller returns once every
// stopped thread but the caller's own has ended.
void StartPoller(PollerPace& pace = StorePace());
void StopPoller();

// Pause lengths, in milliseconds.
enum : uint32_t {
  kPauseAfterType = 1000,
  kPauseAfterBusyPass = 5000,
  kPauseAfterIdlePass = 10000,
};

class CAuditPoller {
 public:
  // The module's poller, made on first use.
  static CAuditPoller& Get();
  // At the library's unloading: frees what stopped threads that have ended left, and the poller
  // itself when no thread of it is left. Never waits. False when a thread still runs (then
  // nothing it may use is freed).
  static bool ReleaseAtUnload();

  // A poller of its own, for a test that runs passes on its own thread (RunPasses); the module
  // has only Get()'s. Destroyed with no thread of it left.
  CAuditPoller() = default;
  ~CAuditPoller() = default;
  CAuditPoller(const CAuditPoller&) = delete;
  CAuditPoller& operator=(const CAuditPoller&) = delete;

  // Takes the stop back and starts a thread on CLogTypeWatcher::Instance() with `pace` (which
  // must outlive the thread), unless one runs already; called on a stopped thread, takes that
  // thread back instead. The caller has waited for the other stopped threads (OthersStopped). A
  // thread that cannot be made is not reported (the stop stays requested).
  void Start(PollerPace& pace);
  // Requests the stop and moves the running thread among the stopped ones. Never waits.
  void Stop();
  // Waits for every stopped thread but the caller's own to end, and frees what they leave.
  void WaitForStoppedThreads();
  // True when every stopped thread but the caller's own has ended.
  bool OthersStopped();
  // When a thread of the poller polls `watcher`, it keeps it and frees it once it has ended
  // (true); false when no thread uses it.
  bool KeepWhilePolled(CLogTypeWatcher* watcher);

  // The poller thread's body: passes over `watcher`'s types with `pace` until the stop, or until
  // the pace's pause says to end. Public for tests, which run it on their own thread.
  uint32_t RunPasses(CLogTypeWatcher& watcher, PollerPace& pace);

  // True while a thread is held and the stop is not requested: the poller goes on polling.
  bool Running();
  bool HoldsThread();
  bool OnPollerThread();

 private:
  // One thread of the poller, with what it polls. Freed only once the thread has ended.
  struct PollerThread {
    platform::Thread thread;
    // Written by the thread as it starts, read by any.
    std::atomic<uint64_t> id{0};
    CAuditPoller* poller = nullptr;
    PollerPace* pace = nullptr;
    CLogTypeWatcher* watcher = nullptr;
    // Set when the watcher was dropped while this thread used it: freed with this record.
    bool ownsWatcher = false;
  };
  using ThreadRef = std::shared_ptr<PollerThread>;

  static uint32_t QOR_CALL ThreadProc(void* parameter);
  // Pauses `milliseconds` with `pace`; true when the thread is to end.
  bool PauseEnds(PollerPace& pace, uint32_t milliseconds);

  // Takes the ended stopped threads out of `stopped`, for the caller to free with no lock held.
  std::vector<ThreadRef> TakeEndedLocked();
  static void Free(std::vector<ThreadRef>& threads);

  // The poller's stop (see above).
  platform::StopToken stop;
  // Guards threadHandle and stopped. Never held while waiting for a thread.
  platform::Mutex threadsLock;
  // The running thread; empty when none is held.
  ThreadRef threadHandle;
  // Threads stopped and not yet seen ended.
  std::vector<ThreadRef> stopped;
};

}  // namespace qorlog
