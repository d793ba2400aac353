// The floor of the store's promise for a fetch, written directly on SQLite's C API: one
// connection for the whole fetch, the row ids of one type read once, then for each row one
// `begin immediate`, one delete by rowid `returning` the row's Content (widened to UTF-16, as the
// store hands it on) and one commit. So each row has left the queue, durably, before its record
// is handed on, and at most one record is in flight: no sound implementation of that promise does
// less per row. The store's benchmark and the drain's measure against it. One thread.
#pragma once

#include <string>
#include <vector>

#include "platform/utf.h"

namespace bench {

// Takes up to `limit` rows of `type` out of the queue file `file`, their Contents appended to
// `contents` (emptied first). Returns the number of rows taken.
size_t FloorFetch(const std::string& file, const char* type, size_t limit,
                  std::vector<platform::WideString>& contents);

}  // namespace bench
