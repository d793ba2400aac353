// Windows side of command_line.h: the wide command line, split as the C runtime splits it
// (CommandLineToArgvW), each argument converted to UTF-8. Falls back to main()'s arguments when
// the wide line cannot be split or does not have as many arguments.
#include <windows.h>
// <shellapi.h> needs what <windows.h> defines.
#include <shellapi.h>

#include "hostkit/command_line.h"
#include "platform/utf.h"

namespace hostkit {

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

}  // namespace hostkit
