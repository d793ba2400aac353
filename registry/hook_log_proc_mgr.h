// The log handler registry: every handler that another plugin registered, in registration order,
// and the delivery of one record text to each of them.
//
// One registry, made by the first Instance() call on any thread and freed, with its handlers, only
// when the library is unloaded (ReleaseAtUnload); nothing removes a handler before. AddProc runs on
// the plugin framework's threads, DeliverToAll on the message-queue library's threads and on the
// poller thread, all at once if they like: appends are serialised among themselves, walks take no
// lock (see AppendOnlyList), so a delivery never waits for a registration.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "contract/qor_abi.h"
#include "platform/single_instance.h"
#include "platform/utf.h"
#include "registry/append_only_list.h"
#include "registry/hook_log_proc.h"

namespace qorlog {

class CHookLogProcMgr {
 public:
  // The registry, made by the first call (exactly one, even when first called on several threads).
  static CHookLogProcMgr* Instance();
  // At the library's unloading, once nothing can deliver or register any more: frees the
  // registry and its handlers; the next Instance() would make a fresh one.
  static void ReleaseAtUnload();

  ~CHookLogProcMgr();
  CHookLogProcMgr(const CHookLogProcMgr&) = delete;
  CHookLogProcMgr& operator=(const CHookLogProcMgr&) = delete;

  // Registers a handler for `type` (taken as the caller's copy) and returns its identifier: 1, 2,
  // 3, ... in the order of the interlocked increments. Writes "[AddProc]<type>", cut to 259 wide
  // characters, to the debug channel. Throws std::bad_alloc with the registry unchanged.
  int32_t AddProc(platform::WideString type, HookLogCallback callback);

  // Offers `text` to every handler registered before the call, in registration order; each calls
  // its callback only when the record's type equals its own. What one handler's delivery raises
  // (its callback, or the XML library on its behalf) is contained there: that handler's parsed
  // document is released and the walk goes on with the next handler. Nothing is raised.
  void DeliverToAll(const WCHAR* text) const noexcept;

  // Replaces `out` with the type of every handler registered before the call, in registration
  // order, a type as often as it was registered (the type watcher keeps each once).
  void CopyTypes(std::vector<platform::WideString>& out) const;

  // Handlers registered so far; for tests, benchmarks and fuzzers (the module never asks).
  size_t SizeForTests() const { return procs.Size(); }

 private:
  friend class platform::SingleInstance<CHookLogProcMgr>;
  CHookLogProcMgr() = default;

  // The last identifier handed out; changed only by an atomic increment.
  std::atomic<int32_t> nextId{0};
  AppendOnlyList<CHookLogProc> procs;
};

}  // namespace qorlog
