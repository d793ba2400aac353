#include "auditqueue/poller.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/c_boundary.h"
#include "platform/single_instance.h"
#include "registry/hook_log_proc_mgr.h"

namespace qorlog {

namespace {

platform::SingleInstance<CAuditPoller> g_poller;

// The poller's sink: each record goes to the registry as soon as its row has left the queue, so
// at most one record is in flight, and counted.
class RegistrySink final : public CAuditRecordSink {
 public:
  void Deliver(const WCHAR* content) override {
    ++delivered;
    CHookLogProcMgr::Instance()->DeliverToAll(content);
  }
  size_t delivered = 0;
};

// The types of `snapshot` that the pass fetches, as indexes into it (ascending, each in range:
// what else the pace gives is passed over); false when the file refuses work, or when the question
// let something out.
bool FindQueued(PollerPace& pace, const std::vector<platform::WideString>& snapshot,
                std::vector<size_t>& queued, const platform::StopToken& stop) {
  const bool works =
      platform::Guarded(false, [&] { return pace.FindQueued(snapshot, queued, stop); });
  size_t kept = 0;
  for (const size_t index : queued) {
    if (index < snapshot.size() && (kept == 0 || index > queued[kept - 1])) queued[kept++] = index;
  }
  queued.resize(kept);
  return works;
}

// One type's fetch; false when it ended on a failure (the file refuses work for now). An
// exception let out halfway ends the fetch; what was delivered counts.
bool Fetch(PollerPace& pace, const platform::WideString& type, RegistrySink& sink,
           const platform::StopToken& stop) {
  return platform::Guarded(true, [&] { return pace.Fetch(type, sink, stop); });
}

// Makes the pause of `kind` with `pace`; true when the thread is to end.
bool EndsAfterPause(PollerPace& pace, PauseKind kind, const platform::StopToken& stop) {
  return pace.Pause(kind, stop) || stop.StopRequested();
}

// What one pass ended with.
enum class PassEnd { FoundRecords, FoundNone, ThreadEnds };

// One pass over `snapshot`: the types the pace finds queued, in snapshot order, each followed by
// the pause after a type when it had records. An empty snapshot asks nothing (the file is not
// opened).
PassEnd RunPass(const std::vector<platform::WideString>& snapshot, std::vector<size_t>& queued,
                PollerPace& pace, const platform::StopToken& stop) {
  if (snapshot.empty() || !FindQueued(pace, snapshot, queued, stop)) return PassEnd::FoundNone;
  bool foundRecords = false;
  for (const size_t index : queued) {
    if (stop.StopRequested()) return PassEnd::ThreadEnds;
    // The store delivers each record right after deleting its row.
    RegistrySink sink;
    const bool fileWorks = Fetch(pace, snapshot[index], sink, stop);
    if (sink.delivered != 0) {
      foundRecords = true;
      if (EndsAfterPause(pace, PauseKind::AfterType, stop)) return PassEnd::ThreadEnds;
    }
    // A locked, read-only or broken file fails every type alike: the rest waits for the next
    // pass, so a writer's lock costs one busy time-out a pass.
    if (!fileWorks) break;
  }
  return foundRecords ? PassEnd::FoundRecords : PassEnd::FoundNone;
}

// The passes over the list `listNow()` gives at the start of each, until the stop.
template <typename ListNow>
uint32_t RunPasses(const ListNow& listNow, PollerPace& pace, const platform::StopToken& stop) {
  // The copy of the list is kept from pass to pass and only extended by the types added since,
  // so a pass does not copy every watched type again; a list put in place of it is copied anew.
  // Held weakly: a list dropped meanwhile is freed as before, and never taken for a new one.
  std::vector<platform::WideString> snapshot;
  std::weak_ptr<CLogTypeWatcher> snapshotOf;
  std::vector<size_t> queued;
  while (!stop.StopRequested()) {
    {
      const std::shared_ptr<CLogTypeWatcher> list = listNow();
      if (snapshotOf.lock() != list) {
        snapshot.clear();
        snapshotOf = list;
      }
      list->ExtendSnapshot(snapshot);
    }
    const PassEnd end = RunPass(snapshot, queued, pace, stop);
    if (end == PassEnd::ThreadEnds) return 0;
    const PauseKind pause =
        end == PassEnd::FoundRecords ? PauseKind::AfterBusyPass : PauseKind::AfterIdlePass;
    if (EndsAfterPause(pace, pause, stop)) return 0;
  }
  return 0;
}

}  // namespace

void StartPoller(PollerPace& pace, uint64_t order) {
  CAuditPoller& poller = CAuditPoller::Get();
  // A thread stopped meanwhile by another caller is waited for too.
  do {
    poller.WaitForStoppedThreads();
  } while (poller.TryStart(pace, order) == CAuditPoller::StartResult::OthersLeft);
}

void StopPoller(uint64_t order) {
  CAuditPoller& poller = CAuditPoller::Get();
  poller.Stop(order);
  poller.WaitForStoppedThreads();
}

uint32_t RunPassesForTests(const std::shared_ptr<CLogTypeWatcher>& watched, PollerPace& pace,
                           const platform::StopToken& stop) {
  return RunPasses([&] { return watched; }, pace, stop);
}

CAuditPoller& CAuditPoller::Get() { return *g_poller.Get(); }

bool CAuditPoller::ReleaseAtUnload() {
  std::lock_guard<platform::Mutex> hold(g_poller.Lock());
  CAuditPoller* const poller = g_poller.GetIfMadeLocked();
  if (poller == nullptr) return true;
  std::vector<ThreadRef> ended;
  bool threadLeft;
  {
    std::lock_guard<platform::Mutex> holdThreads(poller->threadsLock);
    ended = poller->TakeEndedLocked();
    threadLeft = poller->runningThread != nullptr || !poller->stoppedThreads.empty();
  }
  ended.clear();
  if (threadLeft) return false;
  delete g_poller.TakeLocked();
  return true;
}

bool CAuditPoller::RunningForTests() {
  std::lock_guard<platform::Mutex> hold(threadsLock);
  return runningThread != nullptr && !runningThread->stop.StopRequested() &&
         !runningThread->thread.Ended();
}

CAuditPoller::StartResult CAuditPoller::TryStart(PollerPace& pace, uint64_t order) {
  const uint64_t self = platform::CurrentThreadId();
  // Taken before the threads' lock: the watcher's place is never locked under it.
  std::shared_ptr<CLogTypeWatcher> watched = CLogTypeWatcher::SharedInstance();
  std::vector<ThreadRef> ended;
  std::lock_guard<platform::Mutex> hold(threadsLock);
  ended = TakeEndedLocked();  // freed after the lock (declared before it)
  const auto own = std::find_if(stoppedThreads.begin(), stoppedThreads.end(),
                                [&](const ThreadRef& thread) { return thread->id.load() == self; });
  const bool othersLeft =
      std::any_of(stoppedThreads.begin(), stoppedThreads.end(), [&](const ThreadRef& thread) {
        return thread->id.load() != self && !thread->thread.Ended();
      });
  if (othersLeft) return StartResult::OthersLeft;
  if (!ApplyLocked(order)) return StartResult::Done;
  if (runningThread != nullptr && runningThread->thread.Ended()) {
    // Ended without a stop (its pace ended it, or it was ended from outside: ExitThread from a
    // callback, TerminateThread from a watchdog): nothing polls, so a new thread starts.
    ended.push_back(std::move(runningThread));
    runningThread = nullptr;
  }
  if (runningThread == nullptr && own != stoppedThreads.end()) {
    // Started again from a callback of the stopped thread itself: that thread goes on polling,
    // on the list in place now (Load has watched in it every type registered meanwhile).
    runningThread = std::move(*own);
    stoppedThreads.erase(own);
    runningThread->stop.Reset();  // no other thread reads it: Stop needs the lock held here
  }
  if (runningThread != nullptr) {
    runningThread->Watch(std::move(watched));
    return StartResult::Done;
  }
  auto thread = std::make_shared<PollerThread>();
  thread->pace = &pace;
  thread->Watch(std::move(watched));
  // The thread holds the image: a FreeLibrary without Unload leaves it mapped for the thread.
  if (thread->thread.StartHoldingImage(ThreadProc, thread.get())) {
    runningThread = std::move(thread);
  }
  return StartResult::Done;
}

void CAuditPoller::Stop(uint64_t order) {
  std::lock_guard<platform::Mutex> hold(threadsLock);
  if (!ApplyLocked(order) || runningThread == nullptr) return;
  runningThread->stop.RequestStop();
  stoppedThreads.push_back(std::move(runningThread));
  runningThread = nullptr;
}

void CAuditPoller::WaitForStoppedThreads() {
  const uint64_t self = platform::CurrentThreadId();
  std::vector<ThreadRef> others;
  {
    std::lock_guard<platform::Mutex> hold(threadsLock);
    for (const ThreadRef& thread : stoppedThreads) {
      if (thread->id.load() != self) others.push_back(thread);
    }
  }
  // Each ends promptly on its stop (see poller.h).
  for (const ThreadRef& thread : others) thread->thread.Join();
  others.clear();
  std::vector<ThreadRef> ended;
  std::lock_guard<platform::Mutex> hold(threadsLock);
  ended = TakeEndedLocked();  // freed after the lock (declared before it)
}

bool CAuditPoller::ApplyLocked(uint64_t order) {
  if (order == 0) return true;
  if (order <= lastOrder) return false;
  lastOrder = order;
  return true;
}

std::vector<CAuditPoller::ThreadRef> CAuditPoller::TakeEndedLocked() {
  std::vector<ThreadRef> ended;
  for (auto it = stoppedThreads.begin(); it != stoppedThreads.end();) {
    if ((*it)->thread.Ended()) {
      ended.push_back(std::move(*it));
      it = stoppedThreads.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

uint32_t QOR_CALL CAuditPoller::ThreadProc(void* parameter) {
  auto* thread = static_cast<PollerThread*>(parameter);
  assert(thread != nullptr && thread->pace != nullptr);
  thread->id.store(platform::CurrentThreadId());
  // 0, also when a pass let something out: the thread then ends as if stopped.
  platform::Guarded(
      [&] { RunPasses([&] { return thread->Watched(); }, *thread->pace, thread->stop); });
  return 0;
}

std::shared_ptr<CLogTypeWatcher> CAuditPoller::PollerThread::Watched() {
  std::lock_guard<platform::Mutex> hold(watchedLock);
  return watched;
}

void CAuditPoller::PollerThread::Watch(std::shared_ptr<CLogTypeWatcher> list) {
  std::shared_ptr<CLogTypeWatcher> previous;
  std::lock_guard<platform::Mutex> hold(watchedLock);
  previous = std::exchange(watched, std::move(list));  // dropped after the lock
}

}  // namespace qorlog
