#include "auditqueue/poller.h"

#include <algorithm>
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

// One type's fetch; false when it ended on a failure (the file refuses work for now). An
// exception let out halfway ends the fetch; what was delivered counts.
bool Fetch(PollerPace& pace, const platform::WideString& type, RegistrySink& sink,
           const platform::StopToken& stop) {
  return platform::Guarded(true, [&] { return pace.Fetch(type, sink, stop); });
}

}  // namespace

void StartPoller(PollerPace& pace) {
  CAuditPoller& poller = CAuditPoller::Get();
  do {
    poller.WaitForStoppedThreads();
  } while (!poller.OthersStopped());
  poller.Start(pace);
}

void StopPoller() {
  CAuditPoller& poller = CAuditPoller::Get();
  poller.Stop();
  poller.WaitForStoppedThreads();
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
    threadLeft = poller->threadHandle != nullptr || !poller->stopped.empty();
  }
  Free(ended);
  if (threadLeft) return false;
  delete g_poller.TakeLocked();
  return true;
}

bool CAuditPoller::PauseEnds(PollerPace& pace, uint32_t milliseconds) {
  return pace.Pause(milliseconds, stop) || stop.StopRequested();
}

bool CAuditPoller::Running() { return !stop.StopRequested() && HoldsThread(); }

bool CAuditPoller::HoldsThread() {
  std::lock_guard<platform::Mutex> hold(threadsLock);
  return threadHandle != nullptr;
}

bool CAuditPoller::OnPollerThread() {
  const uint64_t self = platform::CurrentThreadId();
  std::lock_guard<platform::Mutex> hold(threadsLock);
  if (threadHandle != nullptr && threadHandle->id.load() == self) return true;
  return std::any_of(stopped.begin(), stopped.end(),
                     [&](const ThreadRef& thread) { return thread->id.load() == self; });
}

void CAuditPoller::Start(PollerPace& pace) {
  const uint64_t self = platform::CurrentThreadId();
  // Taken before the threads' lock: the watcher's lock comes first wherever both are held.
  CLogTypeWatcher* const watcher = CLogTypeWatcher::Instance();
  CLogTypeWatcher* putBack = nullptr;
  std::vector<ThreadRef> ended;
  {
    std::lock_guard<platform::Mutex> hold(threadsLock);
    ended = TakeEndedLocked();
    if (threadHandle != nullptr) return;  // one thread at a time
    const auto own = std::find_if(stopped.begin(), stopped.end(), [&](const ThreadRef& thread) {
      return thread->id.load() == self;
    });
    stop.Reset();
    if (own != stopped.end()) {
      // Started again from a callback of the stopped thread itself: that thread goes on polling,
      // on its own watcher put back in place (with whatever was registered meanwhile).
      threadHandle = *own;
      stopped.erase(own);
      if (threadHandle->ownsWatcher) putBack = threadHandle->watcher;
      threadHandle->ownsWatcher = false;
    } else {
      auto thread = std::make_shared<PollerThread>();
      thread->poller = this;
      thread->pace = &pace;
      thread->watcher = watcher;
      if (thread->thread.Start(ThreadProc, thread.get())) {
        threadHandle = std::move(thread);
      } else {
        stop.RequestStop();  // no thread: no pass ever runs
      }
    }
  }
  if (putBack != nullptr) CLogTypeWatcher::PutBack(putBack);
  Free(ended);
}

void CAuditPoller::Stop() {
  stop.RequestStop();
  std::lock_guard<platform::Mutex> hold(threadsLock);
  if (threadHandle != nullptr) stopped.push_back(std::move(threadHandle));
  threadHandle = nullptr;
}

void CAuditPoller::WaitForStoppedThreads() {
  const uint64_t self = platform::CurrentThreadId();
  std::vector<ThreadRef> others;
  {
    std::lock_guard<platform::Mutex> hold(threadsLock);
    for (const ThreadRef& thread : stopped) {
      if (thread->id.load() != self) others.push_back(thread);
    }
  }
  // Each ends promptly on the stop (see poller.h).
  for (const ThreadRef& thread : others) thread->thread.Join();
  others.clear();
  std::vector<ThreadRef> ended;
  {
    std::lock_guard<platform::Mutex> hold(threadsLock);
    ended = TakeEndedLocked();
  }
  Free(ended);
}

bool CAuditPoller::OthersStopped() {
  const uint64_t self = platform::CurrentThreadId();
  std::lock_guard<platform::Mutex> hold(threadsLock);
  return std::all_of(stopped.begin(), stopped.end(), [&](const ThreadRef& thread) {
    return thread->id.load() == self || thread->thread.Ended();
  });
}

bool CAuditPoller::KeepWhilePolled(CLogTypeWatcher* watcher) {
  std::lock_guard<platform::Mutex> hold(threadsLock);
  const auto polls = [&](const ThreadRef& thread) {
    return thread != nullptr && thread->watcher == watcher && !thread->ownsWatcher;
  };
  ThreadRef user;
  if (polls(threadHandle)) {
    user = threadHandle;
  } else {
    const auto found = std::find_if(stopped.begin(), stopped.end(), polls);
    if (found != stopped.end()) user = *found;
  }
  if (user == nullptr) return false;
  user->ownsWatcher = true;
  return true;
}

std::vector<CAuditPoller::ThreadRef> CAuditPoller::TakeEndedLocked() {
  std::vector<ThreadRef> ended;
  for (auto it = stopped.begin(); it != stopped.end();) {
    if ((*it)->thread.Ended()) {
      ended.push_back(std::move(*it));
      it = stopped.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

void CAuditPoller::Free(std::vector<ThreadRef>& threads) {
  for (ThreadRef& thread : threads) {
    // The last owner frees the record (a waiter may still hold it) and closes its handle; the
    // watcher it kept goes now, its thread having ended.
    if (thread->ownsWatcher) CLogTypeWatcher::Free(thread->watcher);
    thread->ownsWatcher = false;
    thread.reset();
  }
  threads.clear();
}

uint32_t QOR_CALL CAuditPoller::ThreadProc(void* parameter) {
  auto* thread = static_cast<PollerThread*>(parameter);
  thread->id.store(platform::CurrentThreadId());
  // 0, also when a pass let something out: the thread then ends as if stopped.
  platform::Guarded([&] { thread->poller->RunPasses(*thread->watcher, *thread->pace); });
  return 0;
}

uint32_t CAuditPoller::RunPasses(CLogTypeWatcher& watcher, PollerPace& pace) {
  std::vector<platform::WideString> snapshot;
  while (!stop.StopRequested()) {
    watcher.SnapshotTypes(snapshot);
    bool passFoundRecords = false;
    for (const platform::WideString& type : snapshot) {
      if (stop.StopRequested()) return 0;
      // The store delivers each record right after deleting its row.
      RegistrySink sink;
      const bool fileWorks = Fetch(pace, type, sink, stop);
      if (sink.delivered != 0) {
        passFoundRecords = true;
        if (PauseEnds(pace, kPauseAfterType)) return 0;
      }
      // A locked, read-only or broken file fails every type alike: the rest waits for the next
      // pass, so a writer's lock costs one busy time-out a pass.
      if (!fileWorks) break;
    }
    if (PauseEnds(pace, passFoundRecords ? kPauseAfterBusyPass : kPauseAfterIdlePass)) return 0;
  }
  return 0;
}

}  // namespace qorlog
