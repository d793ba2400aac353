#include "auditqueue/log_type_watcher.h"

#include <mutex>
#include <string>

#include "platform/wide_format.h"

namespace {

// Guards the process-wide pointer: its creation, its destruction, and every registration's use of
// the instance, so that DestroyInstance never frees an instance a registration still works on.
std::mutex& LifetimeLock() {
  static std::mutex lock;
  return lock;
}
std::atomic<CLogTypeWatcher*> g_watcher{nullptr};

}  // namespace

CLogTypeWatcher* CLogTypeWatcher::Instance() {
  CLogTypeWatcher* const watcher = g_watcher.load(std::memory_order_acquire);
  if (watcher != nullptr) return watcher;
  std::lock_guard<std::mutex> hold(LifetimeLock());
  return CreateLocked();
}

CLogTypeWatcher* CLogTypeWatcher::CreateLocked() {
  CLogTypeWatcher* watcher = g_watcher.load(std::memory_order_relaxed);
  if (watcher == nullptr) {
    // Owned through g_watcher until DestroyInstance. One made by a registration after Unload is
    // kept until the next Unload, or for the life of the process.
    watcher = new CLogTypeWatcher();
    platform::KeepForProcessLife(watcher);
    g_watcher.store(watcher, std::memory_order_release);
  }
  return watcher;
}

int CLogTypeWatcher::WatchType(const WCHAR* type) {
  std::lock_guard<std::mutex> hold(LifetimeLock());
  return CreateLocked()->AddLogType(type);
}

void CLogTypeWatcher::DestroyInstance() {
  std::lock_guard<std::mutex> hold(LifetimeLock());
  CLogTypeWatcher* const watcher = g_watcher.exchange(nullptr, std::memory_order_acq_rel);
  if (watcher != nullptr && watcher->OnPollerThread()) {
    watcher->freedByPollerThread = true;  // the loop still runs on it
    return;
  }
  delete watcher;
}

void CLogTypeWatcher::EndPollerThread(CLogTypeWatcher* watcher) {
  if (watcher->freedByPollerThread) {
    delete watcher;
    return;
  }
  watcher->pollerThread.store(std::thread::id());
}

int CLogTypeWatcher::AddLogType(const WCHAR* type) {
  // The type's length once, then per entry a length test and a block compare: equal exactly when
  // both hold the same units.
  const size_t length = platform::WideLength(type);
  platform::ScopedCriticalSection hold(typesLock);
  for (const platform::WideString& watched : types) {
    if (watched.size() == length &&
        std::char_traits<WCHAR>::compare(watched.data(), type, length) == 0) {
      return 1;
    }
  }
  WCHAR line[260] = {};
  platform::FormatWide(line, 260, QOR_W("[LogType] %s"), type);
  platform::OutputDebugStringW(line);
  types.emplace_back(type);
  return 0;
}

void CLogTypeWatcher::SnapshotTypes(std::vector<platform::WideString>& out) {
  out.clear();
  platform::ScopedCriticalSection hold(typesLock);
  out.insert(out.end(), types.begin(), types.end());
}
