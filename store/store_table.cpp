#include "store/store_table.h"

#include <cstdint>
#include <cstring>

#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_statement.h"
#include "store/store_sql.h"

namespace qorlog {

namespace storetable {
namespace {

bool SameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char la = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    const char lb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (la != lb) return false;
  }
  return *a == *b;
}

// The names of SQLite's own row id, in the order they are tried.
const char* const kAliases[] = {"rowid", "_rowid_", "oid"};

// The shape from the schema itself.
Shape Learn(CSqliteDB& db) {
  Shape shape{false, nullptr, false};
  bool rowIds = false;
  {
    CSqliteStatement kind(db, storesql::kTableKind);
    if (!kind.Step()) return shape;
    shape.present = true;
    const char* type = kind.ColumnText(0);
    rowIds = type != nullptr && std::strcmp(type, "table") == 0 && kind.ColumnInt64(1) == 0;
  }
  {
    CSqliteStatement index(db, storesql::kTypeIndex);
    shape.typeIndex = index.Step();
  }
  if (!rowIds) return shape;
  bool declared[3] = {false, false, false};
  CSqliteStatement columns(db, storesql::kColumnNames);
  while (columns.Step()) {
    const char* name = columns.ColumnText(0);
    for (int i = 0; i < 3; ++i) {
      if (name != nullptr && SameName(name, kAliases[i])) declared[i] = true;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (!declared[i]) {
      shape.rowId = kAliases[i];
      break;
    }
  }
  return shape;
}

}  // namespace

Shape ReadShape(CSqliteDB& db, CAuditTranslateDb& store) {
  int64_t version = 0;
  {
    CSqliteStatement schema(db, storesql::kSchemaVersion);
    if (schema.Step()) version = schema.ColumnInt64(0);
  }
  CAuditTranslateDb::KnownShape& known = store.shape;
  if (known.known && known.schemaVersion == version) {
    return {true, known.rowId > 0 ? kAliases[known.rowId - 1] : nullptr, known.typeIndex};
  }
  const Shape shape = Learn(db);
  known.known = shape.present;  // a missing table is made, or looked for, again
  known.schemaVersion = version;
  known.rowId = 0;
  for (uint8_t i = 0; i < 3; ++i) {
    if (shape.rowId == kAliases[i]) known.rowId = static_cast<uint8_t>(i + 1);
  }
  known.typeIndex = shape.typeIndex;
  return shape;
}

void Forget(CAuditTranslateDb& store) { store.shape.known = false; }

}  // namespace storetable

}  // namespace qorlog
