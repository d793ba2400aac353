#include "tests/support/module_under_test.h"

#include <gtest/gtest.h>

namespace testsupport {

ModuleUnderTest::ModuleUnderTest() {
  std::string error;
  if (!library_.Open(platform::ModuleFileName("QorHookPlatformLog"), &error)) {
    ADD_FAILURE() << "cannot load the module: " << error;
    return;
  }
  info = library_.Function<PluginInfoFn>("TVZTerminalPluginInfoEx");
  interfaces = library_.Function<PluginInterfacesFn>("TVZTerminalPluginInterfaces");
  load = library_.Function<PluginLoadFn>("Load");
  unload = library_.Function<PluginUnloadFn>("Unload");
  EXPECT_TRUE(info && interfaces && load && unload) << "an export is missing";
}

}  // namespace testsupport
