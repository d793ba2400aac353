// The module's four exports, as the host sees them. On Windows they are exported by plain name
// through QorHookPlatformLog.def; on Linux exports.map keeps every other symbol local.
#include <atomic>
#include <cstdint>

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller.h"
#include "contract/closed_libraries.h"
#include "contract/names.h"
#include "platform/kernel.h"
#include "shell/entry_handlers.h"
#include "shell/plugin_info.h"

namespace {
// The live event subscription, from Load to Unload; 0 while none was made.
std::atomic<intptr_t> g_subscription{0};
// True from the Load that started the plugin to the Unload that stops it: a second Load changes
// nothing, and an Unload without Load, or a second one, cancels no subscription. Unload may come
// on the poller thread (from a stored record's callback), so both are atomic.
std::atomic<bool> g_started{false};
}  // namespace

extern "C" {

// Called by the host after loading the module, before Load: the identity record, read in place.
// Always the same address; raises nothing (the address of a static record).
QOR_EXPORT const PluginInfo* QOR_CALL TVZTerminalPluginInfoEx(void) { return ThePluginInfo(); }

// Called by the host after loading the module: the interfaces this plugin provides, closed by an
// all-zero GUID. Always the same address; raises nothing.
QOR_EXPORT const QorGuid* QOR_CALL TVZTerminalPluginInterfaces(void) {
  return ThePluginInterfaces();
}

// Called once by the host, on its own thread, to start the plugin: joins COM's multithreaded
// apartment, subscribes to the live audit event when the message-queue service is there,
// registers the route handler, and starts the audit poller. Returns 0 whatever fails; nothing
// is raised into the host. A second Load before Unload does nothing (one subscription, one
// thread).
QOR_EXPORT int QOR_CALL Load(uintptr_t /*context*/) {
  try {
    if (g_started.exchange(true)) return 0;
    platform::CoInitializeMultithreaded();
    if (Init() != 0) g_subscription = MQHookEvent(contract::kAuditEventName, OnAuditEvent, nullptr);
    PluginLink* link = g_VelkarPluginLink;
    if (link != nullptr) {
      const auto registerRoute =
          reinterpret_cast<RegisterRouteFn>((*link)[kPluginLinkRegisterRoute]);
      if (registerRoute != nullptr) registerRoute(contract::kRegHookLogRoute, OnRegHookLog);
    }
    StartPoller();
  } catch (...) {
    // What was set up stays set up; Unload takes it down.
  }
  return 0;
}

// Called once by the host, on its own thread, before it unloads the module: cancels the live
// subscription (also when none was made, with identifier 0), stops the poller and waits for its
// thread to end, and drops the watched types. The route and the registered handlers stay.
// Returns 0; nothing is raised into the host. Without a Load, or a second time, it cancels no
// subscription and has nothing to stop.
//
// Called on the poller thread (from within a stored record's callback) it does not wait for that
// thread: the thread ends by itself once the records it has taken are delivered. The host must
// then not unload the module before a further Load or Unload made on another thread has returned:
// that call waits for the thread's end.
QOR_EXPORT int QOR_CALL Unload(void) {
  try {
    if (g_started.exchange(false))
      MQUnHookEvent(contract::kAuditEventName, g_subscription.exchange(0));
    StopPoller();
    CLogTypeWatcher::DestroyInstance();
  } catch (...) {
  }
  return 0;
}

}  // extern "C"
