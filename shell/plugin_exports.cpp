// The module's four exports, as the host sees them. On Windows they are exported by plain name
// through QorHookPlatformLog.def; on Linux exports.map keeps every other symbol local.
#include <cstdint>

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller.h"
#include "platform/closed_libraries.h"
#include "platform/kernel.h"
#include "shell/entry_handlers.h"
#include "shell/plugin_info.h"

namespace {
// The live event subscription, from Load to Unload; 0 while none was made. Written and read only
// on the host's thread.
intptr_t g_subscription = 0;
}  // namespace

extern "C" {

// Called by the host after loading the module, before Load: the identity record, read in place.
// Always the same address.
QOR_EXPORT const PluginInfo* QOR_CALL TVZTerminalPluginInfoEx(void) { return ThePluginInfo(); }

// Called by the host after loading the module: the interfaces this plugin provides, closed by an
// all-zero GUID. Always the same address.
QOR_EXPORT const QorGuid* QOR_CALL TVZTerminalPluginInterfaces(void) {
  return ThePluginInterfaces();
}

// Called once by the host, on its own thread, to start the plugin: joins COM's multithreaded
// apartment, subscribes to the live audit event when the message-queue service is there,
// registers the route handler, and starts the audit poller. Returns 0 whatever fails.
QOR_EXPORT int QOR_CALL Load(uintptr_t /*context*/) {
  platform::CoInitializeMultithreaded();
  if (Init() != 0) g_subscription = MQHookEvent(kAuditEventName, OnAuditEvent, nullptr);
  PluginLink* link = g_VelkarPluginLink;
  if (link != nullptr) {
    const auto registerRoute = reinterpret_cast<RegisterRouteFn>((*link)[kPluginLinkRegisterRoute]);
    if (registerRoute != nullptr) registerRoute(kRegHookLogRoute, OnRegHookLog);
  }
  StartPoller();
  return 0;
}

// Called once by the host, on its own thread, before it unloads the module: cancels the live
// subscription (also when none was made, with identifier 0), stops the poller and waits for its
// thread to end, and drops the watched types. The route and the registered handlers stay.
// Returns 0.
QOR_EXPORT int QOR_CALL Unload(void) {
  MQUnHookEvent(kAuditEventName, g_subscription);
  StopPoller();
  CLogTypeWatcher::DestroyInstance();
  return 0;
}

}  // extern "C"
