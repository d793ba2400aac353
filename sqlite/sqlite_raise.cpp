/*
 * Turns a code and a text into a thrown CSqliteException; RaiseLayer fixes the code,
 * RaiseWithErrorText fetches the text, and both end in Raise.
 */
#include "sqlite/sqlite_raise.h"

#include <sqlite3.h>

#include "sqlite/sqlite_exception.h"

namespace qorlog {

namespace sqlitelayer {

void Raise(int32_t code, const char* text) { throw CSqliteException(code, text); }

void RaiseLayer(const char* text) { Raise(CSQLITE_ERROR, text); }

void RaiseWithErrorText(int32_t code, sqlite3* connection) {
  Raise(code, sqlite3_errmsg(connection));
}

}  // namespace sqlitelayer

}  // namespace qorlog
