// Writes to the real debug-output channel, with no capture in the process, for
// check_debug_channel.cmake to find in what the platform reports (standard error under
// QORHOOK_DEBUG_STDERR=1 on Linux, Wine's debugstr and seh channels on Windows):
//   - one wide and one narrow line of its own, through the platform layer;
//   - one line of the real module: loaded from beside the probe and started, it is handed one
//     live record, which its event handler writes as "HookPlatformLog_<record>". No handler is
//     registered, so the poller has no type to fetch and the queue database is never opened.
// Exit status 0 when every step worked.
#include <cstdio>
#include <string>

#include "contract/names.h"
#include "hostkit/plugin_module.h"
#include "platform/kernel.h"
#include "standins/mq/mq_control.h"
#include "tests/support/record_text.h"

int main() {
  platform::WriteDebugTextW(QOR_W("qorhook-probe-wide\n"));
  platform::WriteDebugTextA("qorhook-probe-narrow\n");

  hostkit::PluginModule module;
  std::string problem;
  if (!module.Open(hostkit::ModuleBesideExecutable("QorHookPlatformLog"), &problem)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // Kept loaded to the end of the process, as the host keeps a plugin that it has started.
  const PluginLoadFn load = module.load;
  const PluginUnloadFn unload = module.unload;
  module.KeepLoaded();
  load(0);
  const platform::WideString record =
      testsupport::WideRecordText("probe", "From", "qorhook-probe-module");
  const int delivered = QorMQ_Publish(contract::kAuditEventName, record.c_str());
  const bool idle = QorMQ_WaitIdle(60000) == 1;
  unload();
  QorMQ_Reset();  // the bus's threads end before the process does
  if (delivered == 0 || !idle) {
    std::fprintf(stderr, "the module took no live record (subscribers %d, idle %d)\n", delivered,
                 idle ? 1 : 0);
    return 1;
  }
  return 0;
}
