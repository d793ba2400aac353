// Where the store finds the queue database: its file (contract/names.h) in the parent folder of
// the system directory, formed by platform/system_folder_path.h and held in the ANSI code page,
// never cut: a directory that gives no whole path gives no path and one debug line. Any thread;
// no state.
#pragma once

#include <cstddef>

#include "contract/qor_abi.h"
#include "platform/system_folder_path.h"

namespace qorlog {

inline constexpr size_t kQueuePathBytes = platform::kAnsiPathBytes;

// The queue database's path in `ansiPath`, zero-terminated: true when it could be formed; false
// with `ansiPath` empty, after one debug line.
bool FormQueueDatabasePath(char (&ansiPath)[kQueuePathBytes]);
// The same for the system directory `systemDirectory` (a zero-terminated wide text; null or
// empty when it is unknown).
bool FormQueueDatabasePath(const WCHAR* systemDirectory, char (&ansiPath)[kQueuePathBytes]);

}  // namespace qorlog
