/*
 * Reads and changes the process environment through the C library, and derives the state folder
 * from it.
 */
#include <unistd.h>

#include <cstdlib>

#include "hostkit/environment.h"

namespace hostkit {

std::string GetEnv(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : fallback;
}

void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void UnsetEnv(const char* name) { unsetenv(name); }

bool SystemDirectoryFollowsEnvironment() { return true; }

// A relative value counts as unset. With no XDG_STATE_HOME and HOME=/home/u the result is
// /home/u/.local/state.
std::string UserStateDirectory() {
  const std::string state = GetEnv("XDG_STATE_HOME");
  if (!state.empty() && state[0] == '/') return state;
  const std::string home = GetEnv("HOME");
  if (home.empty() || home[0] != '/') return std::string();
  return home + "/.local/state";
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace hostkit
