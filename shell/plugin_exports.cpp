// The module's four exports, as the host sees them. On Windows they are exported by plain name
// through QorHookPlatformLog.def; on Linux exports.map keeps every other symbol local.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller.h"
#include "contract/closed_libraries.h"
#include "contract/names.h"
#include "platform/kernel.h"
#include "registry/hook_log_proc_mgr.h"
#include "shell/entry_handlers.h"
#include "shell/module_teardown.h"
#include "shell/plugin_info.h"

namespace {
// The live event subscription, from Load to Unload; 0 while none was made.
std::atomic<intptr_t> g_subscription{0};
// True from the Load that started the plugin to the Unload that stops it: a second Load changes
// nothing, and an Unload without Load, or a second one, cancels no subscription.
std::atomic<bool> g_started{false};
// Orders the host's Load and Unload calls, from any threads: each changes the state whole under
// it, so that once the calls have returned the module is in the state of the last. Never held
// while waiting for a thread or cancelling the subscription (which waits for live callbacks
// that may themselves call Unload).
std::mutex g_lifeLock;
}  // namespace

bool qorlog::shell::ModuleStarted() { return g_started.load(); }

extern "C" {

// Called by the host after loading the module, before Load: the identity record, read in place.
// Always the same address; raises nothing (the address of a static record).
QOR_EXPORT const PluginInfo* QOR_CALL TVZTerminalPluginInfoEx(void) {
  return qorlog::ThePluginInfo();
}

// Called by the host after loading the module: the interfaces this plugin provides, closed by an
// all-zero GUID. Always the same address; raises nothing.
QOR_EXPORT const QorGuid* QOR_CALL TVZTerminalPluginInterfaces(void) {
  return qorlog::ThePluginInterfaces();
}

// Called by the host, on its own thread, to start the plugin: joins COM's multithreaded
// apartment, subscribes to the live audit event when the message-queue service is there,
// registers the route handler, watches the types of every handler registered so far, and starts
// the audit poller. Returns 0 whatever fails; nothing is raised into the host. A second Load
// before Unload does nothing (one subscription, one thread). Load and Unload may come on any
// threads, at once too: each waits for a poller thread stopped before it, and the module ends in
// the state of the last call.
QOR_EXPORT int QOR_CALL Load(uintptr_t /*context*/) {
  try {
    // A thread stopped by an earlier Unload (one made from a stored record's callback) ends
    // before a new one starts.
    qorlog::CAuditPoller& poller = qorlog::CAuditPoller::Get();
    std::unique_lock<std::mutex> hold(g_lifeLock, std::defer_lock);
    for (;;) {
      poller.WaitForStoppedThreads();
      hold.lock();
      if (poller.OthersStopped()) break;
      hold.unlock();  // another Unload stopped one meanwhile
    }
    if (g_started.exchange(true)) return 0;
    platform::CoInitializeMultithreaded();
    if (Init() != 0) g_subscription = MQHookEvent(contract::kAuditEventName, OnAuditEvent, nullptr);
    PluginLink* link = g_VelkarPluginLink;
    if (link != nullptr) {
      const auto registerRoute =
          reinterpret_cast<RegisterRouteFn>((*link)[kPluginLinkRegisterRoute]);
      if (registerRoute != nullptr) registerRoute(contract::kRegHookLogRoute, OnRegHookLog);
    }
    // The handlers registered before (and after an earlier Unload) are served again by the
    // stored road: their types are watched from the first pass on.
    std::vector<platform::WideString> types;
    qorlog::CHookLogProcMgr::Instance()->CopyTypes(types);
    qorlog::CLogTypeWatcher::WatchTypes(types);
    poller.Start();
  } catch (...) {
    // What was set up stays set up; Unload takes it down.
  }
  return 0;
}

// Called by the host before it unloads the module: stops the poller, drops the watched types,
// cancels the live subscription (also when none was made, with identifier 0) and waits for the
// poller thread to end. The route and the registered handlers stay (they go with the library).
// Returns 0; nothing is raised into the host. Without a Load, or a second time, it cancels no
// subscription, and still returns only once a poller thread stopped before it has ended.
//
// Called on the poller thread (from within a stored record's callback) it does not wait for that
// thread: the thread ends by itself once the records it has taken are delivered. The host must
// then not unload the module before a further Load or Unload made on another thread has returned:
// that call waits for the thread's end.
QOR_EXPORT int QOR_CALL Unload(void) {
  try {
    bool wasStarted = false;
    intptr_t subscription = 0;
    qorlog::CAuditPoller& poller = qorlog::CAuditPoller::Get();
    {
      std::lock_guard<std::mutex> hold(g_lifeLock);
      wasStarted = g_started.exchange(false);
      if (wasStarted) subscription = g_subscription.exchange(0);
      poller.Stop();
      qorlog::CLogTypeWatcher::DestroyInstance();
    }
    if (wasStarted) MQUnHookEvent(contract::kAuditEventName, subscription);
    poller.WaitForStoppedThreads();
  } catch (...) {
  }
  return 0;
}

}  // extern "C"
