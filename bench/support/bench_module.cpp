#include "bench/support/bench_module.h"

#include <stdexcept>

#include "contract/names.h"
#include "standins/mq/mq_control.h"
#include "standins/provider/provider_control.h"
#include "tests/support/wide.h"

namespace bench {

LoadedModule::LoadedModule() {
  std::string problem;
  if (!module_.Open(hostkit::ModuleBesideExecutable("QorHookPlatformLog"), &problem)) {
    throw std::runtime_error("cannot load the module: " + problem);
  }
}

LoadedModule::~LoadedModule() { Close(); }

int LoadedModule::Register(const std::string& type, HookLogCallback callback) {
  int answer = 0;
  const platform::WideString wide = testsupport::W(type);
  QorSE_CallRoute(contract::kRegHookLogRoute, wide.c_str(), callback, &answer);
  return answer;
}

void LoadedModule::Close() {
  // Lets the destructor run after an explicit Close.
  if (!module_.IsOpen()) return;
  // The routes and subscriptions can point into the module's code, so they go first.
  QorSE_Reset();
  QorMQ_Reset();
  module_.Close();
}

}  // namespace bench
