#include "auditqueue/poller.h"

#include <mutex>
#include <thread>
#include <utility>

#include "auditqueue/poller_pace.h"
#include "registry/hook_log_proc_mgr.h"

namespace {

// Poller threads that were stopped from their own thread (an Unload from within a stored
// record's callback): each ends by itself once the records it has taken from the queue are
// delivered. The next StartPoller or StopPoller made on another thread waits for them, so that
// after it returns no thread of the module runs any more.
struct EndingThread {
  platform::Handle handle;
  std::thread::id id;
};
// Guards g_ending and every watcher's threadHandle: a thread that calls Unload at once from its
// first callback must find its handle already stored. Never held while waiting for a thread.
std::mutex g_threadsLock;
std::vector<EndingThread> g_ending;

// Waits for every ending thread but the caller's own, and closes their handles.
void WaitForEndingThreads() {
  std::vector<EndingThread> others;
  {
    std::lock_guard<std::mutex> hold(g_threadsLock);
    for (auto it = g_ending.begin(); it != g_ending.end();) {
      if (it->id == std::this_thread::get_id()) {
        ++it;
      } else {
        others.push_back(*it);
        it = g_ending.erase(it);
      }
    }
  }
  for (const EndingThread& thread : others) {
    platform::WaitForSingleObject(thread.handle, platform::kInfinite);
    platform::CloseHandle(thread.handle);
  }
}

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
bool Fetch(CLogTypeWatcher& watcher, const platform::WideString& type, RegistrySink& sink) {
  try {
    return PollerFetch(watcher, type, sink);
  } catch (...) {
    return true;
  }
}

}  // namespace

void StartPoller() { CAuditPoller::Start(); }
void StopPoller() { CAuditPoller::Stop(); }

bool CAuditPoller::Pause(CLogTypeWatcher& watcher, uint32_t milliseconds) {
  return PollerPause(watcher, milliseconds) && watcher.running.load();
}

void CAuditPoller::Start() {
  WaitForEndingThreads();
  CLogTypeWatcher* watcher = CLogTypeWatcher::Instance();
  std::lock_guard<std::mutex> hold(g_threadsLock);
  if (watcher->threadHandle != platform::INVALID_HANDLE_VALUE) return;  // one thread at a time
  watcher->stopRequested.Reset();
  watcher->running.store(true);
  watcher->threadHandle = platform::CreateThread(ThreadProc, watcher);
}

void CAuditPoller::Stop() {
  CLogTypeWatcher* watcher = CLogTypeWatcher::Instance();
  watcher->running.store(false);
  watcher->stopRequested.Set();
  platform::Handle thread = platform::INVALID_HANDLE_VALUE;
  {
    std::lock_guard<std::mutex> hold(g_threadsLock);
    std::swap(thread, watcher->threadHandle);
    if (thread != platform::INVALID_HANDLE_VALUE && watcher->OnPollerThread()) {
      // Called from a callback on the poller thread: it cannot wait for itself. It ends after
      // this batch's deliveries, and the next call from another thread waits for it.
      g_ending.push_back({thread, std::this_thread::get_id()});
      thread = platform::INVALID_HANDLE_VALUE;
    }
  }
  if (thread != platform::INVALID_HANDLE_VALUE) {
    // The thread ends promptly: pauses, busy waits and running statements end on the stop, and
    // it begins no further type or pass. What it still does is deliver the records it has
    // already taken from the queue, each callback returning into this module.
    platform::WaitForSingleObject(thread, platform::kInfinite);
    platform::CloseHandle(thread);
  }
  WaitForEndingThreads();
}

uint32_t QOR_CALL CAuditPoller::ThreadProc(void* parameter) {
  auto* watcher = static_cast<CLogTypeWatcher*>(parameter);
  watcher->pollerThread.store(std::this_thread::get_id());
  try {
    PollLoop(*watcher);
  } catch (...) {
    // Nothing leaves a thread procedure; the thread ends as if stopped.
  }
  CLogTypeWatcher::EndPollerThread(watcher);
  return 0;
}

uint32_t CAuditPoller::PollLoop(CLogTypeWatcher& watcher) {
  std::vector<platform::WideString> snapshot;
  while (watcher.running.load()) {
    watcher.SnapshotTypes(snapshot);
    bool passFoundRecords = false;
    for (const platform::WideString& type : snapshot) {
      if (!watcher.running.load()) return 0;
      // The store delivers each record right after deleting its row, and deletes no further row
      // once the stop is asked.
      RegistrySink sink;
      const bool fileWorks = Fetch(watcher, type, sink);
      if (sink.delivered != 0) {
        passFoundRecords = true;
        if (!Pause(watcher, kPauseAfterType)) return 0;
      }
      // A locked, read-only or broken file fails every type alike: the rest waits for the next
      // pass, so a writer's lock costs one busy time-out a pass.
      if (!fileWorks) break;
    }
    if (!Pause(watcher, passFoundRecords ? kPauseAfterBusyPass : kPauseAfterIdlePass)) return 0;
  }
  return 0;
}
