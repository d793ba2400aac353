// What the store learns of the queue table's shape on an operation's connection: whether it is
// there, which name reaches SQLite's own row id (a writer may declare a column `rowid`), and
// whether an index serves the exact compare of Type. Learnt from the schema once, and kept in
// the store with the file's schema version (a few bytes of its header): while that is unchanged
// the next operations read nothing else. Any failure of an operation forgets it (Forget), so a
// file replaced by one of the same version is learnt again. Poller thread only, as the store.
#pragma once

#include "store/audit_translate_db.h"

namespace qorlog {

class CSqliteDB;

namespace storetable {

struct Shape {
  // The schema holds a table or view named as the queue table (letter case aside).
  bool present;
  // "rowid", "_rowid_" or "oid": the first that is not a declared column of a table with row ids;
  // null for a view, a table without row ids, or one that declares all three (those are drained
  // by Guid).
  const char* rowId;
  // An index, not partial, has Type as its first column in binary collation: the exact compare
  // of Type seeks instead of scanning.
  bool typeIndex;
};

// Raises CSqliteException when the schema cannot be read.
Shape ReadShape(CSqliteDB& db, CAuditTranslateDb& store);
// The shape kept is learnt again by the next ReadShape.
void Forget(CAuditTranslateDb& store);

}  // namespace storetable

}  // namespace qorlog
