// The audit poller: one background thread that drains the queue database for every watched type
// and hands each stored record to the log handler registry, as the live event does.
//
// CAuditPoller is the module's one poller object (Get). Each thread it starts has a record of its
// own, which owns the thread (platform::Thread), the thread's stop (platform::StopToken) and a
// share of the watched-types list it polls (CLogTypeWatcher::SharedInstance at its start): the
// list lives as long as some thread polls it, whatever Unload drops meanwhile. A record is freed
// once its thread has ended. How the thread fetches and pauses is the pace handed to the start
// (poller_pace.h): the module's is StorePace().
//
// Pacing, decided here and made by the pace (lengths: pause_kind.h): PauseKind::AfterType after
// each type that had records, then AfterBusyPass at the end of a pass that found records,
// AfterIdlePass after one that found none.
//
// The stop, told here once. Stop requests the running thread's own stop (from any thread) and
// moves its record among the stopped ones. The thread hands its stop by reference to its pace,
// the pace to the store's fetch, the fetch to every connection it opens. Once it is requested a
// pause ends at once, a wait for a locked file gives up within one step, a running statement is
// interrupted, and no further row is deleted; the thread looks at it before each pass and each
// type, and still delivers the one record whose row the store has just deleted. So a thread ends
// within about one record's delivery of its stop.
//
// StopPoller waits for every stopped thread but the caller's own, so any number of callers on
// any threads may stop and wait at once, and none returns before the threads it saw stopped have
// ended. StartPoller waits for them too, so that no two threads ever poll at once. A stop made on
// the poller thread itself (from a stored record's callback) does not wait for itself: the thread
// ends once that callback has returned, and the next caller on another thread waits for it. A
// start made on a stopped thread itself takes that thread back into service (with the pace it
// had, its stop taken back) instead of starting a second one. Whichever way a start finds a
// thread in service, that thread polls the list in place from its next pass on.
//
// Starts and stops decided elsewhere in an order of their own (Load and Unload, under the shell's
// lock) carry that order's number: the poller applies a start or a stop only when its number is
// newer than the last it applied, so racing callers leave it in the state of the last decided.
// Number 0 always applies (tests and benchmarks, which start and stop from one thread).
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
#include "platform/single_instance.h"
#include "platform/stop_token.h"
#include "platform/thread.h"

namespace qorlog {

// Starts the module's poller on the watched types in place, with `pace` (which must outlive the
// thread), unless a thread polls already; first waits for every stopped thread but the caller's
// own. A thread that cannot be made is not reported: no pass runs until the next start. A thread
// that ended without a stop (its pace ended it, or something ended it from outside) is replaced.
void StartPoller(PollerPace& pace = StorePace(), uint64_t order = 0);
// Stops the module's poller, then returns once every stopped thread but the caller's own has
// ended (also when the stop itself was older than the last applied).
void StopPoller(uint64_t order = 0);

// The poller thread's body, on the caller's thread: passes over `watched`'s types with `pace`
// until `stop`, or until the pace's pause says to end. For tests, which run passes without a
// thread of the poller's.
uint32_t RunPassesForTests(const std::shared_ptr<CLogTypeWatcher>& watched, PollerPace& pace,
                           const platform::StopToken& stop);

class CAuditPoller {
 public:
  // The module's poller, made on first use.
  static CAuditPoller& Get();
  // At the library's unloading: frees the records of ended threads, and the poller itself when
  // no thread of it is left. Never waits. False when a thread still runs (then nothing it may use
  // is freed).
  static bool ReleaseAtUnload();

  CAuditPoller(const CAuditPoller&) = delete;
  CAuditPoller& operator=(const CAuditPoller&) = delete;

  // True while a thread is held, has not ended and its stop is not requested: the poller goes on
  // polling.
  bool RunningForTests();

 private:
  friend class platform::SingleInstance<CAuditPoller>;
  friend void StartPoller(PollerPace& pace, uint64_t order);
  friend void StopPoller(uint64_t order);

  // One thread of the poller, with what it polls. Freed only once the thread has ended.
  struct PollerThread {
    platform::Thread thread;
    // This thread's stop: requested by Stop, taken back only by a start made on this thread.
    platform::StopToken stop;
    // Written by the thread as it starts, read by any.
    std::atomic<uint64_t> id{0};
    PollerPace* pace = nullptr;
    // The list polled, read at the start of each pass; a start while the thread runs gives it
    // the list in place then.
    std::shared_ptr<CLogTypeWatcher> Watched();
    void Watch(std::shared_ptr<CLogTypeWatcher> list);

   private:
    platform::Mutex watchedLock;  // guards watched
    std::shared_ptr<CLogTypeWatcher> watched;
  };
  using ThreadRef = std::shared_ptr<PollerThread>;
  enum class StartResult { Done, OthersLeft };

  CAuditPoller() = default;
  ~CAuditPoller() = default;

  static uint32_t QOR_CALL ThreadProc(void* parameter);

  // Starts a thread, or takes the caller's stopped one back; OthersLeft (nothing done) while a
  // stopped thread other than the caller's has not ended. A start older than the last start or
  // stop applied does nothing; one while a thread runs points it at the list in place. A running
  // thread that has ended without a stop (by any means) counts as none.
  StartResult TryStart(PollerPace& pace, uint64_t order);
  // Requests the running thread's stop and moves it among the stopped ones. Never waits.
  void Stop(uint64_t order);
  // Waits for every stopped thread but the caller's own to end, and frees what they leave.
  void WaitForStoppedThreads();

  // Whether `order` comes after the last applied (0 always does); records it when it does.
  bool ApplyLocked(uint64_t order);
  // Takes the ended stopped threads out of `stoppedThreads`, for the caller to free with no lock
  // held.
  std::vector<ThreadRef> TakeEndedLocked();

  // Guards runningThread, stoppedThreads and lastOrder. Never held while waiting for a thread.
  platform::Mutex threadsLock;
  // The running thread; empty when none is held.
  ThreadRef runningThread;
  // Threads stopped and not yet seen ended.
  std::vector<ThreadRef> stoppedThreads;
  // The number of the last start or stop applied.
  uint64_t lastOrder = 0;
};

}  // namespace qorlog
