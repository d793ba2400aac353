#include "shell/entry_handlers.h"

#include <utility>

#include "auditqueue/log_type_watcher.h"
#include "platform/c_boundary.h"
#include "platform/unwind_cleanup.h"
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

namespace {

void DeliverLive(void* text) noexcept {
  platform::Guarded([&] {
    const auto* record = static_cast<const WCHAR*>(text);
    qorlog::DebugPrintW(QOR_W("HookPlatformLog_%s\n"), record);
    qorlog::CHookLogProcMgr::Instance()->DeliverToAll(record);
  });
}

void CountOut(void* /*unused*/) noexcept { qorlog::CountOutLiveCall(); }

}  // namespace

int QOR_CALL OnAuditEvent(const WCHAR* text, void* /*context*/) {
  if (text == nullptr) return 0;
  // 0 always: a record that meets no memory on the way reaches no handler.
  const bool counted = platform::Guarded(false, [] {
    qorlog::CountInLiveCall();  // Unload waits for it
    return true;
  });
  if (!counted) return 0;
  // Counted out also when a fault in a registrant's callback goes up to a host that takes it
  // under its own structured-exception handler, which runs no destructor on the way.
  platform::CallWithUnwindCleanup(&DeliverLive, const_cast<WCHAR*>(text), &CountOut, nullptr);
  return 0;
}
