#include "shell/entry_handlers.h"

#include "auditqueue/log_type_watcher.h"
#include "platform/utf.h"
#include "registry/hook_log_proc_mgr.h"
#include "shell/debug_print.h"

int QOR_CALL OnRegHookLog(const WCHAR* type, HookLogCallback callback) {
  if (type == nullptr) return 0;
  try {
    qorlog::CLogTypeWatcher::WatchType(type);
    platform::WideString copy(type);
    return qorlog::CHookLogProcMgr::Instance()->AddProc(std::move(copy), callback);
  } catch (...) {
    // Out of memory: no handler was added (the type may be watched already, which is harmless).
    return 0;
  }
}

int QOR_CALL OnAuditEvent(const WCHAR* text, void* /*context*/) {
  if (text == nullptr) return 0;
  try {
    qorlog::DebugPrintW(QOR_W("HookPlatformLog_%s\n"), text);
    qorlog::CHookLogProcMgr::Instance()->DeliverToAll(text);
  } catch (...) {
    // Out of memory on the way to the handlers: the record reaches none.
  }
  return 0;
}
