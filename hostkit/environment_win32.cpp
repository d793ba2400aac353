// Windows implementation of environment.h: the process environment through the wide API, with
// values in UTF-8 as on Linux. The C runtime's copy is kept in step, for code that reads getenv.
#include <windows.h>

#include <cstdlib>

#include "hostkit/environment.h"
#include "platform/utf.h"

namespace hostkit {

std::string GetEnv(const char* name, const std::string& fallback) {
  const platform::WideString wideName = platform::Utf8ToUtf16(name);
  const DWORD needed = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) return fallback;
  platform::WideString value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), &value[0], needed);
  if (length >= needed) return fallback;  // changed between the two calls
  value.resize(length);
  return platform::Utf16ToUtf8(value);
}

void SetEnv(const char* name, const std::string& value) {
  const platform::WideString wideName = platform::Utf8ToUtf16(name);
  const platform::WideString wideValue = platform::Utf8ToUtf16(value);
  ::SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
  _wputenv((wideName + L"=" + wideValue).c_str());
}

void UnsetEnv(const char* name) {
  const platform::WideString wideName = platform::Utf8ToUtf16(name);
  ::SetEnvironmentVariableW(wideName.c_str(), nullptr);
  _wputenv((wideName + L"=").c_str());
}

bool SystemDirectoryFollowsEnvironment() { return false; }

std::string UserStateDirectory() { return GetEnv("LOCALAPPDATA"); }

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace hostkit
