#include "registry/hook_log_proc_mgr.h"

#include <memory>
#include <utility>

#include "platform/debug_line.h"
#include "platform/single_instance.h"

namespace qorlog {

namespace {
constexpr size_t kRegistrationLine = 260;  // 259 characters and the terminator
// The one registry; taken out only when the library is unloaded.
platform::SingleInstance<CHookLogProcMgr> g_registry;
}  // namespace

CHookLogProcMgr* CHookLogProcMgr::Instance() { return g_registry.Get(); }

void CHookLogProcMgr::ReleaseAtUnload() { g_registry.Release(); }

void CHookLogProcMgr::CopyTypes(std::vector<platform::WideString>& out) const {
  out.clear();
  procs.ForEach([&out](const CHookLogProc* proc) { out.push_back(proc->type); });
}

CHookLogProcMgr::~CHookLogProcMgr() {
  procs.ForEach([](CHookLogProc* proc) { delete proc; });
}

int32_t CHookLogProcMgr::AddProc(platform::WideString type, HookLogCallback callback) {
  std::unique_ptr<CHookLogProc> proc(new CHookLogProc{
      nextId.fetch_add(1, std::memory_order_relaxed) + 1, std::move(type), callback});

  platform::DebugLineNamingW(kRegistrationLine, QOR_W("[AddProc]%s"), proc->type.c_str());

  procs.Append(proc.get());
  return proc.release()->id;
}

void CHookLogProcMgr::DeliverToAll(const WCHAR* text) const noexcept {
  procs.ForEach([text](const CHookLogProc* proc) {
    try {
      proc->Deliver(text);
    } catch (...) {
      // This handler's callback, or the XML library on its behalf, failed on the record; its
      // document is released already, and the handlers after it still get the record.
    }
  });
}

}  // namespace qorlog
