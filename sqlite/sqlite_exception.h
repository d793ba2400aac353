// CSqliteException: the one error type of all database work.
//
// Raised (by value) by every failing operation of CSqliteDB, CSqliteQuery and CSqliteStatement,
// caught by reference by the audit queue store. It carries a SQLite result code, or CSQLITE_ERROR
// for the layer's own failures, and the message "<code name>[<code>]: <text>". The message lives
// in memory from sqlite3_mprintf and is owned by the exception: every copy holds a duplicate of
// its own, released with sqlite3_free by its destructor. The message is null only when the
// library could not allocate it. No shared state: any thread may make, copy and destroy
// exceptions.
#pragma once

#include <cstdint>

namespace qorlog {

// The code of the layer's own failures ("Database not open" and the like).
constexpr int32_t CSQLITE_ERROR = 1000;

class CSqliteException {
 public:
  // Formats the message from CodeName(code), the code and `text` (null counts as empty).
  CSqliteException(int32_t code, const char* text);
  // Duplicates the message; a null message stays null.
  CSqliteException(const CSqliteException& other);
  CSqliteException& operator=(const CSqliteException&) = delete;
  virtual ~CSqliteException();

  // The formatted message, owned by this exception; null only after an allocation failure.
  const char* Message() const { return message; }
  int32_t Code() const { return code; }

  // The static name of a result code ("SQLITE_BUSY", "CSQLITE_ERROR", "UNKNOWN_ERROR", ...).
  static const char* CodeName(int32_t code);

 private:
  int32_t code;
  char* message;
};

}  // namespace qorlog
