// The watched record types: every type some log handler was registered for, in the order of
// first registration, without repeats. The audit poller copies the list at the start of each pass
// and reads the queue database one type at a time.
//
// At most one instance in place at a time, made by Instance() and taken out by DestroyInstance()
// at Unload. `types` is guarded by `typesLock`. Registrations reach the list through WatchType(),
// which keeps the instance in place for the call, so that a registration racing with
// DestroyInstance either lands in the old list before it is dropped or creates a fresh one. An
// instance that a poller thread still polls when it is dropped is freed by the poller once that
// thread has ended (CAuditPoller::KeepWhilePolled); any other is freed at once.
//
// The poller's state (its thread, its stop) is the poller's own: auditqueue/poller.h. The
// accessors below read it there.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/mutex.h"
#include "platform/single_instance.h"
#include "platform/utf.h"

namespace qorlog {

class CLogTypeWatcher {
 public:
  // The instance, created by the first call (exactly one, also when first called on two threads).
  static CLogTypeWatcher* Instance();
  // Instance()->AddLogType(type), with the instance kept in place for the call (see above).
  static int WatchType(const WCHAR* type);
  // Instance(), with every type of `types` not yet watched added, without a debug line: what a
  // Load watches of the handlers registered before it.
  static void WatchTypes(const std::vector<platform::WideString>& types);
  // Drops the instance and its types; nothing when there is none. A poller thread that still
  // polls it keeps it until it has ended.
  static void DestroyInstance();
  // Puts `watcher` back in place, with the types of the instance now in place (which is freed):
  // for a poller thread that was stopped and is started again from its own callback.
  static void PutBack(CLogTypeWatcher* watcher);
  // Frees an instance taken out of place, once no thread uses it.
  static void Free(CLogTypeWatcher* watcher);
  // At the library's unloading, once no poller thread is left: frees the instance in place.
  static void ReleaseAtUnload();

  CLogTypeWatcher(const CLogTypeWatcher&) = delete;
  CLogTypeWatcher& operator=(const CLogTypeWatcher&) = delete;

  // 1 when `type` is already watched (nothing changes); 0 when it was added, after the debug line
  // "[LogType] <type>" cut to 259 wide characters. `type` must not be null.
  int AddLogType(const WCHAR* type);
  // Replaces `out` with a copy of the watched types, first to last.
  void SnapshotTypes(std::vector<platform::WideString>& out);

  // True while the poller is to go on polling: it holds a thread and its stop is not requested.
  bool PollerRunning() const;
  // True while the poller holds a running thread (from StartPoller to StopPoller).
  bool HoldsPollerThread() const;
  // True when the calling thread is a poller thread, running or stopped and not yet ended.
  bool OnPollerThread() const;

 private:
  friend class platform::SingleInstance<CLogTypeWatcher>;

  CLogTypeWatcher() = default;
  ~CLogTypeWatcher() = default;

  // Adds `type` when not yet watched; writes the debug line when `announce`. 1 when watched.
  int Add(const WCHAR* type, size_t length, bool announce);

  // Guards `types` and nothing else.
  platform::Mutex typesLock;
  std::vector<platform::WideString> types;
};

}  // namespace qorlog
