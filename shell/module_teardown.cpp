#include "shell/module_teardown.h"

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller.h"
#include "auditqueue/poller_pace.h"
#include "platform/c_boundary.h"
#include "platform/library_unload.h"
#include "registry/hook_log_proc_mgr.h"

bool qorlog::shell::TearDownModule() {
  if (ModuleStarted()) return false;
  // The poller first: it frees the watchers its ended threads kept, and says whether a thread is
  // left (then the watcher, the registry and the store stay for it).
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
