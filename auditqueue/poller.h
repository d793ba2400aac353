// The audit poller: one background thread that drains the queue database for every watched type
// and hands each stored record to the log handler registry, as the live event does.
//
// CAuditPoller is the module's one poller object. It owns its thread (platform::Thread), its stop
// (the keep-polling flag `running`, the stop token a fetch hands to the store, and the stop event
// that ends its pauses), the thread's identity, and the threads that were stopped and end by
// themselves. The watcher it polls is the one in place when the thread starts; when Unload drops
// that watcher while the thread still uses it, the poller keeps it until the thread has ended.
//
// Pacing: 1000 ms after each type that had records, then 5000 ms at the end of a pass that found
// records, 10000 ms after one that found none. A stop clears `running` and sets the stop event,
// which ends any pause, busy wait or running statement of the store at once; the thread looks at
// the flag before each pass and each type, and delivers every record the store has already taken
// from the queue. Stop moves the thread among the stopped ones; WaitForStoppedThreads waits for
// every stopped thread but the caller's own, so any number of callers on any threads may stop and
// wait at once, and none returns before the threads it saw stopped have ended. Start waits for
// them too, so that no two threads ever poll at once. A stop made on the poller thread itself
// (from a stored record's callback) does not wait for itself: the thread ends after its batch,
// and the next caller on another thread waits for it. A start made on a stopped thread itself
// takes that thread back into service instead of starting a second one.
//
// How the thread fetches and pauses is chosen at link time (poller_pace.h): the module links the
// queue store and the stop event (poller_pace.cpp); test programs link a version that takes
// replacements (poller_seams.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "auditqueue/log_type_watcher.h"
#include "contract/qor_abi.h"
#include "platform/kernel.h"
#include "platform/single_instance.h"
#include "platform/thread.h"

namespace qorlog {

// Start, then wait: the host's Load and Unload through the shell (which adds its own ordering).
// StartPoller waits for stopped threads first; StopPoller returns once every stopped thread but
// the caller's own has ended.
void StartPoller();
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

  CAuditPoller(const CAuditPoller&) = delete;
  CAuditPoller& operator=(const CAuditPoller&) = delete;

  // Sets `running` and starts a thread on CLogTypeWatcher::Instance(), unless one runs already;
  // called on a stopped thread, takes that thread back instead. The caller has waited for the
  // other stopped threads (OthersStopped). A thread that cannot be made is not reported.
  void Start();
  // Clears `running`, sets the stop event and moves the running thread among the stopped ones.
  // Never waits.
  void Stop();
  // Waits for every stopped thread but the caller's own to end, and frees what they leave.
  void WaitForStoppedThreads();
  // True when every stopped thread but the caller's own has ended.
  bool OthersStopped();
  // When a thread of the poller polls `watcher`, it keeps it and frees it once it has ended
  // (true); false when no thread uses it.
  bool KeepWhilePolled(CLogTypeWatcher* watcher);

  // The keep-polling flag: true while the poller is to go on.
  const std::atomic<bool>& KeepPolling() const { return running; }
  // Waits `milliseconds` or until the stop; true when the poller may go on.
  bool WaitForStop(uint32_t milliseconds);
  bool HoldsThread();
  bool OnPollerThread();

 private:
  friend struct PollerTestAccess;
  friend class platform::SingleInstance<CAuditPoller>;

  // One thread of the poller, with what it polls. Freed only once the thread has ended.
  struct PollerThread {
    platform::Thread thread;
    // Written by the thread as it starts, read by any.
    std::atomic<uint64_t> id{0};
    CLogTypeWatcher* watcher = nullptr;
    // Set when the watcher was dropped while this thread used it: freed with this record.
    bool ownsWatcher = false;
  };
  using ThreadRef = std::shared_ptr<PollerThread>;

  CAuditPoller() = default;
  ~CAuditPoller() = default;

  static uint32_t QOR_CALL ThreadProc(void* parameter);
  // The thread's body: passes over the watched types until the watcher's stop.
  static uint32_t PollLoop(CLogTypeWatcher& watcher);
  // Pauses `milliseconds` or until the stop; true when the poller may go on.
  static bool Pause(CLogTypeWatcher& watcher, uint32_t milliseconds);

  // Takes the ended stopped threads out of `stopped`, for the caller to free with no lock held.
  std::vector<ThreadRef> TakeEndedLocked();
  static void Free(std::vector<ThreadRef>& threads);

  // True while the poller is to go on polling.
  std::atomic<bool> running{false};
  // Set by Stop: ends the poller's pauses and busy waits at once.
  platform::Event stopRequested;
  // Guards threadHandle and stopped. Never held while waiting for a thread.
  std::mutex threadsLock;
  // The running thread; empty when none is held.
  ThreadRef threadHandle;
  // Threads stopped and not yet seen ended.
  std::vector<ThreadRef> stopped;
};

}  // namespace qorlog
