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
platform::Mutex g_lifeLock;
}  // namespace

bool shell::ModuleStarted() { return g_started.load(); }

int shell::StartModule(PollerPace& pace) {
  // A thread stopped by an earlier Unload (one made from a stored record's callback) ends before
  // a new one starts.
  CAuditPoller& poller = CAuditPoller::Get();
  std::unique_lock<platform::Mutex> hold(g_lifeLock, std::defer_lock);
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
    const auto registerRoute = reinterpret_cast<RegisterRouteFn>((*link)[kPluginLinkRegisterRoute]);
    if (registerRoute != nullptr) registerRoute(contract::kRegHookLogRoute, OnRegHookLog);
  }
  // The handlers registered before (and after an earlier Unload) are served again by the stored
  // road: their types are watched from the first pass on.
  std::vector<platform::WideString> types;
  CHookLogProcMgr::Instance()->CopyTypes(types);
  CLogTypeWatcher::WatchTypes(types);
  poller.Start(pace);
  return 0;
}

int shell::StopModule() {
  bool wasStarted = false;
  intptr_t subscription = 0;
  CAuditPoller& poller = CAuditPoller::Get();
  {
    std::lock_guard<platform::Mutex> hold(g_lifeLock);
    wasStarted = g_started.exchange(false);
    if (wasStarted) subscription = g_subscription.exchange(0);
    poller.Stop();
    CLogTypeWatcher::DestroyInstance();
  }
  if (wasStarted) MQUnHookEvent(contract::kAuditEventName, subscription);
  poller.WaitForStoppedThreads();
  return 0;
}

}  // namespace qorlog
