// qorhost's command lines for both platforms: `--system-dir DIR` places the queue database where
// the platform follows QORHOOK_SYSTEM_DIR (Linux). Windows reports its own system directory and
// qorhost refuses the option there, so it is left out: the queue is then the machine's one file,
// which the suites that use it share under a lock.
#pragma once

#include <string>
#include <vector>

#include "hostkit/environment.h"

namespace qorhosttest {

inline std::vector<std::string> ForThisPlatform(std::vector<std::string> arguments) {
  if (hostkit::SystemDirectoryFollowsEnvironment()) return arguments;
  std::vector<std::string> kept;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--system-dir" && i + 1 < arguments.size()) {
      ++i;
    } else {
      kept.push_back(arguments[i]);
    }
  }
  return kept;
}

}  // namespace qorhosttest
