// The built plugin module, loaded as the host loads it: by file name from the folder of the
// executable, through its four exports only.
#pragma once

#include <string>

#include "hostkit/dynamic_library.h"
#include "hostkit/module_exports.h"

namespace testsupport {

class ModuleUnderTest : public platform::PluginExports {
 public:
  // Loads the module; fails the current test (and leaves the functions null) when it cannot.
  ModuleUnderTest();
  ~ModuleUnderTest() = default;
  ModuleUnderTest(const ModuleUnderTest&) = delete;
  ModuleUnderTest& operator=(const ModuleUnderTest&) = delete;

  bool Loaded() const { return library_.IsOpen(); }
  // Unloads the module (as the host does after Unload).
  void Close() { library_.Close(); }

 private:
  platform::DynamicLibrary library_;
};

}  // namespace testsupport
