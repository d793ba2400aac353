// Windows side of executable_path.h: GetModuleFileNameW of the process's own image, in UTF-8.
#include <windows.h>

#include <string>

#include "hostkit/executable_path.h"

namespace hostkit {

std::string ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    // When the path does not fit, the call returns the full buffer size, so only a smaller length
    // means a complete path.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    // The buffer grows from 260 to 520, 1040 and so on until the path fits.
    buffer.resize(buffer.size() * 2);
  }
  // The length passed leaves out the terminating null, so count does too.
  const int count = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()), &result[0],
                      count, nullptr, nullptr);
  return result;
}

}  // namespace hostkit
