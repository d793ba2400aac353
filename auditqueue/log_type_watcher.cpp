#include "auditqueue/log_type_watcher.h"

#include <cassert>
#include <mutex>
#include <string>
#include <utility>

#include "platform/debug_line.h"
#include "platform/single_instance.h"
#include "platform/wide_format.h"

namespace qorlog {

namespace {

using Share = std::shared_ptr<CLogTypeWatcher>;

// The place of the watcher: a share of the instance in place, empty while none is. Its lock
// guards the instance's making, its taking out, and every registration's use of it, so that
// DestroyInstance never drops an instance a registration still works on. One made by a
// registration after Unload stays until the next Unload, or until the library is unloaded; the
// next Load watches its types and those of every handler registered.
platform::SingleInstance<Share> g_place;

}  // namespace

CLogTypeWatcher* CLogTypeWatcher::Instance() { return SharedInstance().get(); }

std::shared_ptr<CLogTypeWatcher> CLogTypeWatcher::SharedInstance() {
  std::lock_guard<platform::Mutex> hold(g_place.Lock());
  Share& placed = *g_place.GetLocked();
  if (placed == nullptr) placed = Share(new CLogTypeWatcher());
  return placed;
}

int CLogTypeWatcher::WatchType(const WCHAR* type) {
  assert(type != nullptr);
  std::lock_guard<platform::Mutex> hold(g_place.Lock());
  Share& placed = *g_place.GetLocked();
  if (placed == nullptr) placed = Share(new CLogTypeWatcher());
  return placed->AddLogType(type);
}

void CLogTypeWatcher::WatchTypes(const std::vector<platform::WideString>& types) {
  const Share watcher = SharedInstance();
  for (const platform::WideString& type : types) watcher->Add(type.c_str(), type.size(), false);
}

void CLogTypeWatcher::DestroyInstance() {
  Share dropped;
  {
    std::lock_guard<platform::Mutex> hold(g_place.Lock());
    Share* const placed = g_place.GetIfMadeLocked();
    if (placed != nullptr) dropped = std::move(*placed);
  }
  // The place's share goes here, with no lock held; a poller's share keeps the list meanwhile.
}

void CLogTypeWatcher::ReleaseAtUnload() { g_place.Release(); }

int CLogTypeWatcher::AddLogType(const WCHAR* type) {
  assert(type != nullptr);
  return Add(type, platform::WideLength(type), true);
}

int CLogTypeWatcher::Add(const WCHAR* type, size_t length, bool announce) {
  std::lock_guard<platform::Mutex> hold(typesLock);
  if (index.count(TypeView(type, length)) != 0) return 1;
  if (announce) {
    // 259 characters and the terminator
    platform::DebugLineNamingW(260, QOR_W("[LogType] %s"), type);
  }
  types.emplace_back(type, length);
  try {
    index.insert(TypeView(types.back()));
  } catch (...) {
    types.pop_back();  // out of memory: the type is not added
    throw;
  }
  return 0;
}

void CLogTypeWatcher::SnapshotTypes(std::vector<platform::WideString>& out) {
  out.clear();
  std::lock_guard<platform::Mutex> hold(typesLock);
  out.insert(out.end(), types.begin(), types.end());
}

}  // namespace qorlog
