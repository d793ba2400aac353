// A file path in the ANSI code page, as the module keeps it, in the encoding in which SQLite
// reads a file name: UTF-8. Windows converts through UTF-16 (CP_ACP, then CP_UTF8; flags 0); on
// Linux the ANSI code page is UTF-8 and the path is returned as it is. Thread-safe: no state.
#pragma once

#include <string>

namespace platform {

// `ansiPath` (zero-terminated, not null) in UTF-8. Bytes that are not valid in the code page
// become U+FFFD, as MultiByteToWideChar does with flags 0; should a conversion fail outright the
// path is returned unconverted.
std::string AnsiPathToUtf8(const char* ansiPath);

}  // namespace platform
