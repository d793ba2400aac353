#include "shell/module_teardown.h"

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller.h"
#include "auditqueue/poller_pace.h"
#include "platform/c_boundary.h"
#include "platform/library_unload.h"
#include "registry/hook_log_proc_mgr.h"
#include "shell/live_calls.h"

bool qorlog::shell::TearDownModule() {
  if (ModuleStarted()) return false;
  // A live callback still running, or a poller thread left, keeps the watcher, the registry and
  // the store (the poller frees the records of its ended threads and their shares of the list).
  if (!qorlog::ReleaseLiveCallsAtUnload()) return false;
  if (!qorlog::CAuditPoller::ReleaseAtUnload()) return false;
  qorlog::CLogTypeWatcher::ReleaseAtUnload();
  qorlog::ReleaseQueueStore();
  qorlog::CHookLogProcMgr::ReleaseAtUnload();
  return true;
}

// False, also when something was raised: the module then keeps what it holds, and nothing is
// raised into the loader.
bool ReleaseModuleAtUnload() {
  return platform::Guarded(false, [] { return qorlog::shell::TearDownModule(); });
}
