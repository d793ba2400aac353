#include "store/store_table.h"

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

}  // namespace

Shape ReadShape(CSqliteDB& db) {
  Shape shape{false, nullptr};
  bool rowIds = false;
  {
    CSqliteStatement kind(db, storesql::kTableKind);
    if (!kind.Step()) return shape;
    shape.present = true;
    const char* type = kind.ColumnText(0);
    rowIds = type != nullptr && std::strcmp(type, "table") == 0 && kind.ColumnInt64(1) == 0;
  }
  if (!rowIds) return shape;
  static const char* const kAliases[] = {"rowid", "_rowid_", "oid"};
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

bool HasTypeIndex(CSqliteDB& db) {
  CSqliteStatement index(db, storesql::kTypeIndex);
  return index.Step();
}

}  // namespace storetable

}  // namespace qorlog
