// Windows side of system_text.h: the wide command line, split as the C runtime splits it
// (CommandLineToArgvW), each argument converted to UTF-8, falling back to main()'s arguments when
// the wide line cannot be split or does not have as many arguments; code pages through
// MultiByteToWideChar from the code page, then to UTF-8.
#include <windows.h>
// <shellapi.h> needs what <windows.h> defines.
#include <shellapi.h>

#include <string>

#include "hostkit/system_text.h"
#include "platform/utf.h"

namespace hostkit {

unsigned AnsiCodePage() { return ::GetACP(); }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> fallback(argv, argv + argc);
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return fallback;
  std::vector<std::string> arguments;
  if (count == argc) {
    for (int i = 0; i < count; ++i) arguments.push_back(platform::Utf16ToUtf8(wide[i]));
  }
  ::LocalFree(wide);
  return count == argc ? arguments : fallback;
}

bool CodePageToUtf8(unsigned codePage, const std::string& bytes, std::string* utf8) {
  if (bytes.empty()) {
    utf8->clear();
    return true;
  }
  const int size = static_cast<int>(bytes.size());
  const int wideCount =
      MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (wideCount <= 0) return false;
  std::wstring wide(static_cast<size_t>(wideCount), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, &wide[0], wideCount);
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideCount, nullptr, 0, nullptr, nullptr);
  if (count <= 0) return false;
  std::string result(static_cast<size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideCount, &result[0], count, nullptr, nullptr);
  *utf8 = std::move(result);
  return true;
}

}  // namespace hostkit
