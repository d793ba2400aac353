#include "tests/support/module_under_test.h"

#include <gtest/gtest.h>

#include <string>

#include "hostkit/environment.h"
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

std::chrono::milliseconds ModuleUnderTest::UnloadBound() {
  const std::string bound = hostkit::GetEnv("QOR_UNLOAD_BOUND_MS");
  return bound.empty() ? kUnloadBound : std::chrono::milliseconds(std::stoi(bound));
}

int ModuleUnderTest::UnloadWithin(std::chrono::milliseconds bound) {
  return CallWithin(bound, "Unload", [this] { return unload(); });
}

}  // namespace testsupport
