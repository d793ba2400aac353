#include "auditqueue/poller.h"

#include "registry/hook_log_proc_mgr.h"

namespace {

const PollerSeams* g_seams = nullptr;

void Fetch(CLogTypeWatcher& watcher, const platform::WideString& type,
           std::vector<platform::WideString>& contents) {
  contents.clear();
  try {
    if (g_seams != nullptr && g_seams->fetch != nullptr) {
      g_seams->fetch(g_seams->context, watcher, type, contents);
    } else {
      FetchQueuedRecords(watcher, type, contents);
    }
  } catch (...) {
    // Out of memory in the middle of a fetch: the type counts as one without records this pass.
  }
}

// True when the poller may go on after the pause.
bool Pause(CLogTypeWatcher& watcher, uint32_t milliseconds) {
  if (g_seams != nullptr && g_seams->pause != nullptr) {
    return g_seams->pause(g_seams->context, watcher, milliseconds) && watcher.running.load();
  }
  watcher.stopRequested.Wait(milliseconds);
  return watcher.running.load();
}

}  // namespace

void SetPollerSeamsForTesting(const PollerSeams* seams) { g_seams = seams; }

void StartPoller() {
  CLogTypeWatcher* watcher = CLogTypeWatcher::Instance();
  watcher->stopRequested.Reset();
  watcher->running.store(true);
  watcher->threadHandle = platform::CreateThread(PollerThreadProc, watcher);
}

void StopPoller() {
  CLogTypeWatcher* watcher = CLogTypeWatcher::Instance();
  watcher->running.store(false);
  watcher->stopRequested.Set();
  if (watcher->threadHandle != platform::INVALID_HANDLE_VALUE) {
    // The thread ends promptly: pauses and busy waits end on the stop event, and it looks at
    // `running` before every type and delivery. Only a callback that is running right now is
    // waited for, since it returns into this module.
    platform::WaitForSingleObject(watcher->threadHandle, platform::kInfinite);
    platform::CloseHandle(watcher->threadHandle);
    watcher->threadHandle = platform::INVALID_HANDLE_VALUE;
  }
}

uint32_t QOR_CALL PollerThreadProc(void* parameter) {
  static_cast<CLogTypeWatcher*>(parameter)->PollLoop();
  return 0;
}

uint32_t CLogTypeWatcher::PollLoop() {
  std::vector<platform::WideString> snapshot;
  std::vector<platform::WideString> contents;
  while (running.load()) {
    SnapshotTypes(snapshot);
    bool passFoundRecords = false;
    for (const platform::WideString& type : snapshot) {
      if (!running.load()) return 0;
      Fetch(*this, type, contents);
      if (contents.empty()) continue;
      passFoundRecords = true;
      for (const platform::WideString& text : contents) {
        if (!running.load()) return 0;
        try {
          CHookLogProcMgr::Instance()->DeliverToAll(text.c_str());
        } catch (...) {
          // A callback or the XML library failed on this record; the next record goes on.
        }
      }
      if (!Pause(*this, kPauseAfterType)) return 0;
    }
    if (!Pause(*this, passFoundRecords ? kPauseAfterBusyPass : kPauseAfterIdlePass)) return 0;
  }
  return 0;
}
