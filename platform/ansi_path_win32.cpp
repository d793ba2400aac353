// Windows side of ansi_path.h: CP_ACP to UTF-16 to UTF-8.
#include <windows.h>

#include <string>

#include "platform/ansi_path.h"

namespace platform {

std::string AnsiPathToUtf8(const char* ansiPath) {
  if (ansiPath[0] == '\0') return std::string();
  // Without a buffer the call only answers the size needed; the length -1 makes it count the
  // terminator too.
  const int wideCount = ::MultiByteToWideChar(CP_ACP, 0, ansiPath, -1, nullptr, 0);
  if (wideCount <= 0) return ansiPath;
  std::wstring wide(static_cast<size_t>(wideCount), L'\0');
  // A count that differs from the measured one is taken as failure, and the ANSI bytes are
  // returned.
  if (::MultiByteToWideChar(CP_ACP, 0, ansiPath, -1, &wide[0], wideCount) != wideCount) {
    return ansiPath;
  }
  const int utf8Count =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (utf8Count <= 0) return ansiPath;
  std::string utf8(static_cast<size_t>(utf8Count), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], utf8Count, nullptr, nullptr) !=
      utf8Count) {
    return ansiPath;
  }
  // In code page 1252 the single byte E9 gives a count of 3, trimmed to its 2 UTF-8 bytes.
  utf8.resize(static_cast<size_t>(utf8Count) - 1);  // the terminator that -1 counted
  return utf8;
}

}  // namespace platform
