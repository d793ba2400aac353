// Process environment variables, for tests and tools (the module itself only reads the ones the
// kernel layer names). Not thread-safe against concurrent changes, as the C library is not.
#pragma once

#include <string>

namespace hostkit {

// The value of `name`, or `fallback` when it is unset.
std::string GetEnv(const char* name, const std::string& fallback = std::string());
void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);

// True where the kernel layer's SystemDirectoryWide reports QORHOOK_SYSTEM_DIR (Linux), so that a
// test or a tool can choose where the queue database lies; false on Windows, where the system
// reports its own directory and the queue database is the machine's one file.
bool SystemDirectoryFollowsEnvironment();

// The user's folder for state that outlives a run: $XDG_STATE_HOME when it is an absolute path,
// else $HOME/.local/state (Linux); %LOCALAPPDATA% (Windows). Empty when none is known.
std::string UserStateDirectory();

// True when standard error is a terminal (a console on Windows), where progress may be drawn;
// false in a pipe or a file.
bool StandardErrorIsTerminal();

}  // namespace hostkit
