#include "bench/support/row_floor.h"

#include <sqlite3.h>

#include <cstdint>

#include "platform/kernel.h"

namespace bench {
namespace {

// The UTF-16 form of an ANSI text, as the store makes it.
void Widen(const char* text, platform::WideString& out) {
  const int units = platform::AnsiToWide(text, -1, nullptr, 0);
  out.assign(units > 0 ? static_cast<size_t>(units) : 1, 0);
  if (units > 0) platform::AnsiToWide(text, -1, &out[0], units);
  out.pop_back();
}

}  // namespace

size_t FloorFetch(const std::string& file, const char* type, size_t limit,
                  std::vector<platform::WideString>& contents) {
  contents.clear();
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  sqlite3_busy_timeout(db, 60000);
  std::vector<int64_t> rowids;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "select rowid from auditTranslate where Type=?1", -1, &select, nullptr);
  sqlite3_bind_text(select, 1, type, -1, SQLITE_STATIC);
  while (rowids.size() < limit && sqlite3_step(select) == SQLITE_ROW) {
    rowids.push_back(sqlite3_column_int64(select, 0));
  }
  sqlite3_finalize(select);
  sqlite3_stmt* take = nullptr;
  sqlite3_prepare_v2(db, "delete from auditTranslate where rowid=?1 returning Content", -1, &take,
                     nullptr);
  platform::WideString content;
  for (const int64_t rowid : rowids) {
    sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(take, 1, rowid);
    bool taken = false;
    if (sqlite3_step(take) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(take, 0);
      Widen(text != nullptr ? reinterpret_cast<const char*>(text) : "", content);
      taken = true;
      while (sqlite3_step(take) == SQLITE_ROW) {
      }
    }
    sqlite3_reset(take);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    if (taken) contents.push_back(content);
  }
  sqlite3_finalize(take);
  sqlite3_close(db);
  return contents.size();
}

}  // namespace bench
