#include "shell/module_teardown.h"

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller.h"
#include "auditqueue/poller_pace.h"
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

bool ReleaseModuleAtUnload() {
  try {
    return qorlog::shell::TearDownModule();
  } catch (...) {
    return false;  // nothing is raised into the loader
  }
}
