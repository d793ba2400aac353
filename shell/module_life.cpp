#include "shell/module_life.h"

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

namespace qorlog {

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
// The number of the last Load or Unload decided under g_lifeLock: the poller applies each start
// and stop in this order, whatever order they reach it in (auditqueue/poller.h).
uint64_t g_lifeOrder = 0;
}  // namespace

bool shell::ModuleStarted() { return g_started.load(); }

namespace {

// What a Load that starts the module sets up, under g_lifeLock: COM's apartment, the live
// subscription, the route handler, and the types of every handler registered so far.
void SetUpLocked() {
  platform::CoInitializeMultithreaded();
  if (Init() != 0) g_subscription = MQHookEvent(contract::kAuditEventName, OnAuditEvent, nullptr);
  PluginLink* link = g_VelkarPluginLink;
  if (link != nullptr) {
    const auto registerRoute = reinterpret_cast<RegisterRouteFn>((*link)[kPluginLinkRegisterRoute]);
    if (registerRoute != nullptr) registerRoute(contract::kRegHookLogRoute, OnRegHookLog);
  }
  // The handlers registered before (and after an earlier Unload) are served again by the stored
  // road: their types are watched from the first pass on.
  std::vector<platform::WideString> types;
  CHookLogProcMgr::Instance()->CopyTypes(types);
  CLogTypeWatcher::WatchTypes(types);
}

}  // namespace

int shell::StartModule(PollerPace& pace) {
  uint64_t order = 0;
  {
    std::lock_guard<std::mutex> hold(g_lifeLock);
    order = ++g_lifeOrder;
    // Started already: only the poller is seen to (one whose thread has ended starts again).
    if (!g_started.exchange(true)) SetUpLocked();
  }
  // Without the lock: the start may wait for a thread an earlier Unload stopped, whose callback
  // may itself call Load or Unload. An Unload decided meanwhile outranks this start.
  StartPoller(pace, order);
  return 0;
}

int shell::StopModule() {
  bool wasStarted = false;
  intptr_t subscription = 0;
  uint64_t order = 0;
  {
    std::lock_guard<std::mutex> hold(g_lifeLock);
    wasStarted = g_started.exchange(false);
    if (wasStarted) subscription = g_subscription.exchange(0);
    order = ++g_lifeOrder;
    CLogTypeWatcher::DestroyInstance();
  }
  if (wasStarted) MQUnHookEvent(contract::kAuditEventName, subscription);
  StopPoller(order);
  return 0;
}

}  // namespace qorlog
