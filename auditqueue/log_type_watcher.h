// The watched record types: every type some log handler was registered for, in the order of
// first registration, without repeats. The audit poller copies the list at the start of each pass
// and reads the queue database one type at a time. The same object carries the poller's state
// (its keep-polling flag, stop event, thread handle and thread identity; see poller.h), private
// to the watcher and the poller: others read it through the accessors below.
//
// At most one instance per process, made by Instance() and dropped by DestroyInstance() at
// Unload. `types` is guarded by `typesLock`; `running` is atomic; `threadHandle` is touched only
// by StartPoller/StopPoller, under the poller's lock of its threads (poller.cpp). Registrations
// reach the list through WatchType(), which keeps the instance alive for the call, so that a
// registration racing with DestroyInstance either lands in the old list before it is dropped or
// creates a fresh one.
//
// DestroyInstance called on the poller thread itself (an Unload made from a stored record's
// callback) cannot free the instance under the loop that still runs on it: it only detaches it,
// and the thread frees it as it ends (EndPollerThread).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/single_instance.h"
#include "platform/utf.h"

class CLogTypeWatcher {
 public:
  // The instance, created by the first call (exactly one, also when first called on two threads).
  static CLogTypeWatcher* Instance();
  // Instance()->AddLogType(type), with the instance kept alive for the call (see above).
  static int WatchType(const WCHAR* type);
  // Drops the instance and its types; nothing when there is none. Off the poller thread, the
  // poller must have ended; on it, the instance is detached and freed when the thread ends.
  static void DestroyInstance();
  // The poller thread's last act on its instance: frees it when DestroyInstance handed it over,
  // otherwise forgets the thread's identity.
  static void EndPollerThread(CLogTypeWatcher* watcher);

  CLogTypeWatcher(const CLogTypeWatcher&) = delete;
  CLogTypeWatcher& operator=(const CLogTypeWatcher&) = delete;

  // 1 when `type` is already watched (nothing changes); 0 when it was added, after the debug line
  // "[LogType] <type>" cut to 259 wide characters. `type` must not be null.
  int AddLogType(const WCHAR* type);
  // Replaces `out` with a copy of the watched types, first to last.
  void SnapshotTypes(std::vector<platform::WideString>& out);

  // True while the poller is to go on polling.
  bool PollerRunning() const { return running.load(); }
  // The keep-polling flag, for the store's busy waits and statements: the stop token of a fetch.
  const std::atomic<bool>* KeepPollingFlag() const { return &running; }
  // True while a poller thread's handle is held (from StartPoller to StopPoller).
  bool HoldsPollerThread() const { return threadHandle != platform::INVALID_HANDLE_VALUE; }
  // Waits `milliseconds` or until StopPoller; true when the poller may go on.
  bool WaitForStop(uint32_t milliseconds) {
    stopRequested.Wait(milliseconds);
    return running.load();
  }
  // True when the calling thread is this instance's poller thread.
  bool OnPollerThread() const { return pollerThread.load() == std::this_thread::get_id(); }

 private:
  friend class CAuditPoller;
  friend struct PollerTestAccess;
  friend class platform::SingleInstance<CLogTypeWatcher>;

  CLogTypeWatcher() = default;
  ~CLogTypeWatcher() = default;

  // Set by DestroyInstance on the poller thread: the thread frees the instance as it ends. Read
  // and written on that thread only.
  bool freedByPollerThread = false;

  // True while the poller is to go on polling.
  std::atomic<bool> running{false};
  // The poller thread's handle, INVALID_HANDLE_VALUE when no thread is held.
  platform::Handle threadHandle = platform::INVALID_HANDLE_VALUE;
  // Set by StopPoller: ends the poller's pauses and busy waits at once.
  platform::Event stopRequested;
  // The identity of the thread running the poller's passes on this instance; empty before it
  // starts and after it has ended. Written by that thread, read by any.
  std::atomic<std::thread::id> pollerThread{};

  // Guards `types` and nothing else.
  std::mutex typesLock;
  std::vector<platform::WideString> types;
};
