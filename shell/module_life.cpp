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
#include "platform/mutex.h"
#include "registry/hook_log_proc_mgr.h"
#include "shell/entry_handlers.h"
#include "shell/live_calls.h"
#include "shell/module_teardown.h"

namespace qorlog {

namespace {
// Orders the host's Load and Unload calls, from any threads: each decides the module's state
// under it, so that once the calls have returned the module is in the state of the last decided.
// Held only for those decisions: never across a call into the host's libraries (a fault raised
// there and caught by the host's handler unwinds no frame of ours, and would leave it held), nor
// while waiting for a thread.
platform::Mutex g_lifeLock;
// True from the Load that started the plugin to the Unload that stops it: a second Load sets up
// nothing again, and an Unload without Load, or a second one, cancels no subscription. Written
// under g_lifeLock; read by the teardown at unload.
std::atomic<bool> g_started{false};
// The rest is guarded by g_lifeLock.
// The live event subscription, from Load to Unload; 0 while none was made.
intptr_t g_subscription = 0;
// The number of the last Load or Unload decided: the poller applies each start and stop in this
// order, whatever order they reach it in (auditqueue/poller.h).
uint64_t g_lifeOrder = 0;
// The number of the last Unload decided.
uint64_t g_lastStopOrder = 0;

// Keeps the subscription that the Load numbered `order` made, unless an Unload was decided
// since (it found none to cancel): then it is cancelled here.
void KeepSubscription(uint64_t order, intptr_t subscription) {
  bool kept;
  {
    std::lock_guard<platform::Mutex> hold(g_lifeLock);
    kept = g_lastStopOrder < order;
    if (kept) g_subscription = subscription;
  }
  if (!kept && subscription != 0) MQUnHookEvent(contract::kAuditEventName, subscription);
}

// What a Load that starts the module sets up, with no lock held: COM's apartment, the live
// subscription (kept before the next call, so that a fault raised there leaves it to Unload) and
// the route handler.
void SetUpWithHost(uint64_t order) {
  platform::CoInitializeMultithreaded();
  if (Init() != 0) {
    KeepSubscription(order, MQHookEvent(contract::kAuditEventName, OnAuditEvent, nullptr));
  }
  PluginLink* link = g_VelkarPluginLink;
  if (link != nullptr) {
    const auto registerRoute = reinterpret_cast<RegisterRouteFn>((*link)[kPluginLinkRegisterRoute]);
    if (registerRoute != nullptr) registerRoute(contract::kRegHookLogRoute, OnRegHookLog);
  }
}

}  // namespace

bool shell::ModuleStarted() { return g_started.load(); }

int shell::StartModule(PollerPace& pace) {
  uint64_t order = 0;
  bool setUp = false;
  {
    std::lock_guard<platform::Mutex> hold(g_lifeLock);
    order = ++g_lifeOrder;
    // Started already: only the poller is seen to (one whose thread has ended starts again).
    setUp = !g_started.exchange(true);
  }
  if (setUp) {
    SetUpWithHost(order);
    // The handlers registered before (and after an earlier Unload) are served again by the
    // stored road: their types are watched from the first pass on.
    std::vector<platform::WideString> types;
    CHookLogProcMgr::Instance()->CopyTypes(types);
    CLogTypeWatcher::WatchTypes(types);
  }
  // The start may wait for a thread an earlier Unload stopped, whose callback may itself call
  // Load or Unload. An Unload decided meanwhile outranks this start.
  StartPoller(pace, order);
  return 0;
}

int shell::StopModule() {
  bool wasStarted = false;
  intptr_t subscription = 0;
  uint64_t order = 0;
  {
    std::lock_guard<platform::Mutex> hold(g_lifeLock);
    order = ++g_lifeOrder;
    g_lastStopOrder = order;
    wasStarted = g_started.exchange(false);
    subscription = g_subscription;
    g_subscription = 0;
    CLogTypeWatcher::DestroyInstance();
  }
  if (wasStarted) MQUnHookEvent(contract::kAuditEventName, subscription);
  // Whether or not the queue's unhook waited for them: the live callbacks running on other
  // threads return first, so that the library may go once Unload has returned.
  WaitForOtherLiveCalls();
  StopPoller(order);
  return 0;
}

}  // namespace qorlog
