// What the store learns of the queue table's shape on the fetch's connection: whether it is there,
// which name reaches SQLite's own row id (a writer may declare a column `rowid`), and whether an
// index serves the exact compare of Type. Poller thread only, as the store.
#pragma once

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
};

// Raises CSqliteException when the schema cannot be read.
Shape ReadShape(CSqliteDB& db);

// True when an index, not partial, has Type as its first column in binary collation: then the
// exact compare of Type seeks instead of scanning. Raises as ReadShape does.
bool HasTypeIndex(CSqliteDB& db);

}  // namespace storetable

}  // namespace qorlog
