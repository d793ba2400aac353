#include "tests/support/module_under_test.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/watchdog.h"

namespace testsupport {

ModuleUnderTest::ModuleUnderTest() {
  std::string problem;
  // By full path: a bare name would be looked up from wherever dlopen is called (with the
  // sanitizers, from their runtime), not from the executable's folder.
  if (!Open(hostkit::ModuleBesideExecutable("QorHookPlatformLog"), &problem)) {
    ADD_FAILURE() << "cannot load the module: " << problem;
  }
}

int ModuleUnderTest::UnloadWithin(std::chrono::milliseconds bound) {
  return CallWithin(bound, "Unload", [this] { return unload(); });
}

}  // namespace testsupport
