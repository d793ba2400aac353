// Where the running executable lies, so that a tool can find the modules built beside it.
// Thread-safe.
#pragma once

#include <string>

namespace hostkit {

// The full path of the running executable's file, or empty when the platform cannot tell.
std::string ExecutablePath();

}  // namespace hostkit
