#include "shell/entry_handlers.h"

#include <utility>

#include "auditqueue/log_type_watcher.h"
#include "platform/c_boundary.h"
#include "platform/utf.h"
#include "registry/hook_log_proc_mgr.h"
#include "shell/debug_print.h"
#include "shell/live_calls.h"

int QOR_CALL OnRegHookLog(const WCHAR* type, HookLogCallback callback) {
  if (type == nullptr) return 0;
  // 0: no handler added (out of memory; the type may be watched already, which is harmless).
  return platform::Guarded(0, [&] {
    qorlog::CLogTypeWatcher::WatchType(type);
    platform::WideString copy(type);
    return qorlog::CHookLogProcMgr::Instance()->AddProc(std::move(copy), callback);
  });
}

int QOR_CALL OnAuditEvent(const WCHAR* text, void* /*context*/) {
  if (text == nullptr) return 0;
  // 0 always: a record that meets no memory on the way reaches no handler.
  return platform::Guarded(0, [&] {
    const qorlog::LiveCall inFlight;  // Unload waits for it
    qorlog::DebugPrintW(QOR_W("HookPlatformLog_%s\n"), text);
    qorlog::CHookLogProcMgr::Instance()->DeliverToAll(text);
    return 0;
  });
}
