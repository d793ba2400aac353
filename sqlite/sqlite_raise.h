// The one way the SQLite layer's operations fail: each raise makes a CSqliteException from a
// code and a text. Internal to sqlite/ (CSqliteDB, CSqliteQuery, CSqliteStatement); not for
// other callers.
// No state; any thread.
#pragma once

#include <cstdint>

struct sqlite3;

namespace qorlog {

namespace sqlitelayer {

// The layer's own failure texts, raised with CSQLITE_ERROR.
inline constexpr char kDatabaseNotOpen[] = "Database not open";
inline constexpr char kNoStatement[] = "Null Virtual Machine pointer";
inline constexpr char kInvalidField[] = "Invalid field name requested";

// Throws CSqliteException(code, text); a null text counts as empty.
[[noreturn]] void Raise(int32_t code, const char* text);
// Throws CSqliteException(CSQLITE_ERROR, text).
[[noreturn]] void RaiseLayer(const char* text);
// Throws CSqliteException(code, sqlite3_errmsg(connection)), the text read at this moment.
[[noreturn]] void RaiseWithErrorText(int32_t code, sqlite3* connection);

}  // namespace sqlitelayer

}  // namespace qorlog
