// Linux side of ansi_path.h: the ANSI code page is UTF-8 already.
#include "platform/ansi_path.h"

namespace platform {

std::string AnsiPathToUtf8(const char* ansiPath) { return ansiPath; }

}  // namespace platform
