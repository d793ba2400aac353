// The built plugin module, loaded as the host loads it: by full path from the folder of the
// executable, through its four exports only.
#pragma once

#include <chrono>

#include "hostkit/plugin_module.h"

namespace testsupport {

class ModuleUnderTest : public hostkit::PluginModule {
 public:
  // Loads the module; fails the current test (and leaves the functions null) when it cannot.
  ModuleUnderTest();
  ModuleUnderTest(const ModuleUnderTest&) = delete;
  ModuleUnderTest& operator=(const ModuleUnderTest&) = delete;

  bool Loaded() const { return IsOpen(); }

  // How long Unload may take once a stop is asked: the bound the suites hold it to.
  static constexpr std::chrono::milliseconds kUnloadBound{2000};
  // kUnloadBound, or QOR_UNLOAD_BOUND_MS when set: a run under a slow checker (valgrind, which
  // runs one thread at a time) gives itself more.
  static std::chrono::milliseconds UnloadBound();
  // Calls Unload on this thread under a Watchdog: a call that has not returned within `bound`
  // ends the test process with a line saying so. Returns Unload's result.
  int UnloadWithin(std::chrono::milliseconds bound = UnloadBound());
};

}  // namespace testsupport
