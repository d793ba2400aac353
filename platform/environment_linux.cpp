/*
 * Reads and changes the process-wide environment through the C library.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace platform {

std::string GetEnv(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable set to empty text yields that empty text, not the fallback.
  return value != nullptr ? std::string(value) : fallback;
}

// The final 1 overwrites an existing value.
void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void UnsetEnv(const char* name) { unsetenv(name); }

bool SystemDirectoryFollowsEnvironment() { return true; }

}  // namespace platform
