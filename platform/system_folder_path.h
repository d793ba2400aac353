// A file's path in the parent folder of the system directory (on Windows the Windows directory),
// in the ANSI code page, for whoever keeps a file there (the queue database's store and hosts).
//
// The path is formed from the system directory's wide text (SystemDirectoryWide), cut right after
// its last separator, joined with the file's name, and kept in the ANSI code page: at most
// kAnsiPathBytes - 1 bytes and the terminator. It is never cut and never guessed: when the
// system directory is unknown or holds no separator, when the path would not fit, or when it
// holds a character the ANSI code page lacks (its ANSI form does not widen back to the same
// text), no path is formed and one debug line names the file, the system directory asked for and
// why. SQLite is handed such a path in UTF-8: AnsiPathToUtf8 (ansi_path.h) of that exact text.
// Any thread; no state.
#pragma once

#include <cstddef>

#include "contract/qor_abi.h"

namespace platform {

inline constexpr size_t kAnsiPathBytes = 260;

// The path of `fileName` (UTF-8, no separator) beside the system directory in `ansiPath`,
// zero-terminated: true when it could be formed; false with `ansiPath` empty, after one debug
// line.
bool FormPathBesideSystemDirectory(const char* fileName, char (&ansiPath)[kAnsiPathBytes]);
// The same for the system directory `systemDirectory` (a zero-terminated wide text; null or
// empty when it is unknown).
bool FormPathBesideSystemDirectory(const WCHAR* systemDirectory, const char* fileName,
                                   char (&ansiPath)[kAnsiPathBytes]);

}  // namespace platform
