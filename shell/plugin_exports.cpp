// The module's four exports, as the host sees them. On Windows they are exported by plain name
// through QorHookPlatformLog.def; on Linux exports.map keeps every other symbol local.
#include "contract/qor_abi.h"
#include "platform/c_boundary.h"
#include "shell/module_life.h"
#include "shell/plugin_info.h"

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

// Called by the host, on its own thread, to start the plugin (shell/module_life.h tells what a
// start does). Returns 0, also when something failed (what was set up stays set up; Unload
// takes it down); nothing is raised into the host.
QOR_EXPORT int QOR_CALL Load(uintptr_t /*context*/) {
  return platform::Guarded(0, [] { return qorlog::shell::StartModule(qorlog::StorePace()); });
}

// Called by the host before it unloads the module: stops the plugin (shell/module_life.h). The
// route and the registered handlers stay (they go with the library). Returns 0; nothing is
// raised into the host.
//
// Called on the poller thread (from within a stored record's callback) it does not wait for that
// thread. The host must then not unload the module before a further Load or Unload made on
// another thread has returned: that call waits for the thread's end.
QOR_EXPORT int QOR_CALL Unload(void) {
  return platform::Guarded(0, [] { return qorlog::shell::StopModule(); });
}

}  // extern "C"
