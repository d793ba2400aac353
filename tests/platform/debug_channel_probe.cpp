// Writes to the real debug-output channel, with no capture in the process, for
// check_debug_channel.cmake to find in what the platform reports (standard error under
// QORHOOK_DEBUG_STDERR=1 on Linux, Wine's debugstr and seh channels on Windows):
//   - one wide and one narrow line of its own, through the platform layer;
//   - one line of the real module: loaded from beside the probe and started, it is handed one
//     live record, which its event handler writes as "HookPlatformLog_<record>". No handler is
//     registered, so the poller has no type to fetch and the queue database is never opened.
// Exit status 0 when every step worked.
#include <cstdio>
#include <filesystem>
#include <string>

#include "contract/names.h"
#include "contract/plugin_exports.h"
#include "hostkit/dynamic_library.h"
#include "hostkit/executable_path.h"
#include "platform/kernel.h"
#include "standins/mq/mq_control.h"

int main() {
  platform::OutputDebugStringW(QOR_W("qorhook-probe-wide\n"));
  platform::OutputDebugStringA("qorhook-probe-narrow\n");

  const std::filesystem::path folder =
      std::filesystem::u8path(platform::ExecutablePath()).parent_path();
  const std::string path = (folder / platform::ModuleFileName("QorHookPlatformLog")).u8string();
  // Kept loaded to the end of the process, as the host keeps a plugin that it has started.
  static platform::DynamicLibrary* const module = new platform::DynamicLibrary();
  std::string error;
  if (!module->Open(path, &error)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  const auto load = module->Function<PluginLoadFn>("Load");
  const auto unload = module->Function<PluginUnloadFn>("Unload");
  if (load == nullptr || unload == nullptr) {
    std::fprintf(stderr, "%s lacks Load or Unload\n", path.c_str());
    return 1;
  }
  load(0);
  const int delivered =
      QorMQ_Publish(contract::kAuditEventName,
                    QOR_W("<Audit><Type>probe</Type><From>qorhook-probe-module</From></Audit>"));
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
