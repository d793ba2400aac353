#include "auditqueue/log_type_watcher.h"

#include <mutex>
#include <string>

#include "platform/single_instance.h"
#include "platform/wide_format.h"

namespace {

// The process's watcher. Its lock guards the instance's making, its taking out, and every
// registration's use of it, so that DestroyInstance never frees an instance a registration still
// works on. One made by a registration after Unload is kept until the next Unload, or for the
// life of the process.
platform::SingleInstance<CLogTypeWatcher> g_watcher;

}  // namespace

CLogTypeWatcher* CLogTypeWatcher::Instance() { return g_watcher.Get(); }

int CLogTypeWatcher::WatchType(const WCHAR* type) {
  std::lock_guard<std::mutex> hold(g_watcher.Lock());
  return g_watcher.GetLocked()->AddLogType(type);
}

void CLogTypeWatcher::DestroyInstance() {
  std::lock_guard<std::mutex> hold(g_watcher.Lock());
  CLogTypeWatcher* const watcher = g_watcher.TakeLocked();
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
  std::lock_guard<std::mutex> hold(typesLock);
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
  std::lock_guard<std::mutex> hold(typesLock);
  out.insert(out.end(), types.begin(), types.end());
}
