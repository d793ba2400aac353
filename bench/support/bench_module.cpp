#include "bench/support/bench_module.h"

#include <filesystem>
#include <stdexcept>

#include "bench/support/bench_records.h"
#include "contract/names.h"
#include "hostkit/executable_path.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"

namespace bench {

LoadedModule::LoadedModule() {
  const std::filesystem::path folder =
      std::filesystem::path(platform::ExecutablePath()).parent_path();
  const std::string path = (folder / platform::ModuleFileName("QorHookPlatformLog")).string();
  std::string error;
  if (!library_.Open(path, &error)) throw std::runtime_error("cannot load the module: " + error);
  load_ = library_.Function<PluginLoadFn>("Load");
  unload_ = library_.Function<PluginUnloadFn>("Unload");
  if (load_ == nullptr || unload_ == nullptr) throw std::runtime_error("an export is missing");
}

LoadedModule::~LoadedModule() { Close(); }

int LoadedModule::Register(const std::string& type, HookLogCallback callback) {
  int answer = 0;
  const platform::WideString wide = Wide(type);
  QorSE_CallRoute(contract::kRegHookLogRoute, wide.c_str(), callback, &answer);
  return answer;
}

void LoadedModule::Close() {
  if (!library_.IsOpen()) return;
  QorSE_Reset();
  QorMQ_Reset();
  library_.Close();
}

}  // namespace bench
