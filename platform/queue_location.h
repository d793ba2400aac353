// Where the queue database lies, formed in one place for the module's store and for the hosts
// that fill or inspect the queue: "AuditTranslate.db" (contract/names.h) in the parent folder of
// the system directory.
//
// The path is formed from the system directory's wide text (SystemDirectoryWide), cut right after
// its last separator, and kept in the ANSI code page, as the store holds it: at most
// kQueuePathBytes - 1 bytes and the terminator. It is never cut and never guessed: when the
// system directory is unknown or holds no separator, when the path would not fit, or when it
// holds a character the ANSI code page lacks (its ANSI form does not widen back to the same
// text), no path is formed and one debug line names the system directory asked for and why.
// SQLite is handed the path in UTF-8: AnsiPathToUtf8 (ansi_path.h) of that exact ANSI text.
// Any thread; no state.
#pragma once

#include <cstddef>

#include "contract/qor_abi.h"

namespace platform {

inline constexpr size_t kQueuePathBytes = 260;

// The queue database's path in `ansiPath`, zero-terminated: true when it could be formed; false
// with `ansiPath` empty, after one debug line.
bool FormQueueDatabasePath(char (&ansiPath)[kQueuePathBytes]);
// The same for the system directory `systemDirectory` (a zero-terminated wide text; null or
// empty when it is unknown).
bool FormQueueDatabasePath(const WCHAR* systemDirectory, char (&ansiPath)[kQueuePathBytes]);

}  // namespace platform
