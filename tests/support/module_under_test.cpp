#include "tests/support/module_under_test.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hostkit/executable_path.h"

namespace testsupport {

ModuleUnderTest::ModuleUnderTest() {
  std::string error;
  // By full path: a bare name would be looked up from wherever dlopen is called (with the
  // sanitizers, from their runtime), not from the executable's folder.
  const std::filesystem::path folder =
      std::filesystem::path(platform::ExecutablePath()).parent_path();
  const std::string path = (folder / platform::ModuleFileName("QorHookPlatformLog")).string();
  if (!library_.Open(path, &error)) {
    ADD_FAILURE() << "cannot load the module: " << error;
    return;
  }
  static_cast<platform::PluginExports&>(*this) = platform::FindPluginExports(library_);
  EXPECT_TRUE(Complete()) << "an export is missing";
}

}  // namespace testsupport
