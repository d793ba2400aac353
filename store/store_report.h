// The audit queue store's debug lines, written to the narrow debug channel: the two failure
// lines (code page 936 on Windows, UTF-8 on Linux, the exception's message after the comma), the
// fetch's own lines for rows it passes over, and the store's memory of the rows it has reported,
// so that each is reported once, when first seen. Poller thread only, as the store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/debug_line.h"
#include "store/audit_translate_db.h"

namespace qorlog {

class CSqliteException;

namespace storereport {

// A narrow debug line from `format` (printf's) and its values, at full length.
template <typename... Values>
void ReportLine(const char* format, Values... values) {
  platform::DebugLineA(platform::kWholeLine, format, values...);
}

// The exception's message, "" for none.
const char* MessageOf(const CSqliteException& failure);
// "Sqlite数据库sqlite_master操作失败,<message>": the table test or creation failed.
void ReportMaster(const CSqliteException& failure);
// "Sqlite数据库auditTranslate操作失败,<message>": a fetch or a deletion failed.
void ReportTable(const CSqliteException& failure);

// FNV-1a over `bytes`, continuing from `hash` (kHashSeed to begin).
inline constexpr uint64_t kHashSeed = 0xcbf29ce484222325ull;
uint64_t Hash(uint64_t hash, const void* bytes, size_t size);
// True the first time `key` is seen (it is remembered then, the oldest of the store's
// kReportedRows keys forgotten); false when it was reported before.
bool FirstReport(CAuditTranslateDb& store, uint64_t key);

}  // namespace storereport

}  // namespace qorlog
