// The built plugin module, loaded as the host loads it: by full path from the folder of the
// executable, through its four exports only.
#pragma once

#include "hostkit/plugin_module.h"

namespace testsupport {

class ModuleUnderTest : public platform::PluginModule {
 public:
  // Loads the module; fails the current test (and leaves the functions null) when it cannot.
  ModuleUnderTest();
  ModuleUnderTest(const ModuleUnderTest&) = delete;
  ModuleUnderTest& operator=(const ModuleUnderTest&) = delete;

  bool Loaded() const { return IsOpen(); }
};

}  // namespace testsupport
