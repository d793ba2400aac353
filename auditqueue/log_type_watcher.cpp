#include "auditqueue/log_type_watcher.h"

#include <mutex>
#include <string>

#include "auditqueue/poller.h"
#include "platform/debug_line.h"
#include "platform/single_instance.h"
#include "platform/wide_format.h"

namespace qorlog {

namespace {

// The watcher in place. Its lock guards the instance's making, its taking out, and every
// registration's use of it, so that DestroyInstance never frees an instance a registration still
// works on. One made by a registration after Unload stays until the next Unload, or until the
// library is unloaded; the next Load watches its types and those of every handler registered.
platform::SingleInstance<CLogTypeWatcher> g_watcher;

}  // namespace

CLogTypeWatcher* CLogTypeWatcher::Instance() { return g_watcher.Get(); }

int CLogTypeWatcher::WatchType(const WCHAR* type) {
  std::lock_guard<platform::Mutex> hold(g_watcher.Lock());
  return g_watcher.GetLocked()->AddLogType(type);
}

void CLogTypeWatcher::WatchTypes(const std::vector<platform::WideString>& types) {
  std::lock_guard<platform::Mutex> hold(g_watcher.Lock());
  CLogTypeWatcher* const watcher = g_watcher.GetLocked();
  for (const platform::WideString& type : types) watcher->Add(type.c_str(), type.size(), false);
}

void CLogTypeWatcher::DestroyInstance() {
  std::lock_guard<platform::Mutex> hold(g_watcher.Lock());
  CLogTypeWatcher* const watcher = g_watcher.TakeLocked();
  if (watcher == nullptr || CAuditPoller::Get().KeepWhilePolled(watcher)) return;
  delete watcher;
}

void CLogTypeWatcher::PutBack(CLogTypeWatcher* watcher) {
  std::lock_guard<platform::Mutex> hold(g_watcher.Lock());
  CLogTypeWatcher* const placed = g_watcher.TakeLocked();
  if (placed != nullptr) {
    std::vector<platform::WideString> types;
    placed->SnapshotTypes(types);
    for (const platform::WideString& type : types) watcher->Add(type.c_str(), type.size(), false);
    delete placed;  // made after the stop: no thread polls it
  }
  g_watcher.PutLocked(watcher);
}

void CLogTypeWatcher::Free(CLogTypeWatcher* watcher) { delete watcher; }

void CLogTypeWatcher::ReleaseAtUnload() { g_watcher.Release(); }

bool CLogTypeWatcher::PollerRunning() const { return CAuditPoller::Get().Running(); }

bool CLogTypeWatcher::HoldsPollerThread() const { return CAuditPoller::Get().HoldsThread(); }

bool CLogTypeWatcher::OnPollerThread() const { return CAuditPoller::Get().OnPollerThread(); }

int CLogTypeWatcher::AddLogType(const WCHAR* type) {
  return Add(type, platform::WideLength(type), true);
}

int CLogTypeWatcher::Add(const WCHAR* type, size_t length, bool announce) {
  // Per entry a length test and a block compare: equal exactly when both hold the same units.
  std::lock_guard<platform::Mutex> hold(typesLock);
  for (const platform::WideString& watched : types) {
    if (watched.size() == length &&
        std::char_traits<WCHAR>::compare(watched.data(), type, length) == 0) {
      return 1;
    }
  }
  if (announce) {
    platform::DebugLineW(260, QOR_W("[LogType] %s"), type);  // 259 characters and the terminator
  }
  types.emplace_back(type, length);
  return 0;
}

void CLogTypeWatcher::SnapshotTypes(std::vector<platform::WideString>& out) {
  out.clear();
  std::lock_guard<platform::Mutex> hold(typesLock);
  out.insert(out.end(), types.begin(), types.end());
}

}  // namespace qorlog
