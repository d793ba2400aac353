/*
 * Builds the message of an SQLite failure from its code and text. The string comes from
 * sqlite3_mprintf, so it is released with sqlite3_free, and each object owns its own copy. It is
 * null when that allocation failed, which the copy constructor and the destructor both allow for.
 */
#include "sqlite/sqlite_exception.h"

#include <sqlite3.h>

namespace qorlog {

namespace {

// Names of the primary result codes 0 to 25, indexed by the code.
const char* const kPrimaryNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",   "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",  "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT", "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",   "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",  "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE"};

constexpr int32_t kPrimaryCount = sizeof(kPrimaryNames) / sizeof(kPrimaryNames[0]);

}  // namespace

// Code 5 with the text "database is locked" gives "SQLITE_BUSY[5]: database is locked"; a null
// text leaves nothing after the colon and space.
CSqliteException::CSqliteException(int32_t code, const char* text)
    : code(code),
      message(sqlite3_mprintf("%s[%d]: %s", CodeName(code), static_cast<int>(code),
                              text != nullptr ? text : "")) {}

CSqliteException::CSqliteException(const CSqliteException& other)
    : code(other.code),
      message(other.message != nullptr ? sqlite3_mprintf("%s", other.message) : nullptr) {}

CSqliteException::~CSqliteException() {
  if (message != nullptr) {
    sqlite3_free(message);
    message = nullptr;
  }
}

const char* CSqliteException::CodeName(int32_t code) {
  // The code is not masked to its primary part: an extended code such as 261 misses the table and
  // is not named SQLITE_BUSY.
  if (code >= 0 && code < kPrimaryCount) return kPrimaryNames[code];
  switch (code) {
    case 100:
      return "SQLITE_ROW";
    case 101:
      return "SQLITE_DONE";
    case CSQLITE_ERROR:
      return "CSQLITE_ERROR";
    default:
      return "UNKNOWN_ERROR";
  }
}

}  // namespace qorlog
