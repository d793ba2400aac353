// The audit queue store's two failure lines, written to the narrow debug channel (code page 936
// on Windows, UTF-8 on Linux, the exception's message after the comma), and the store's memory of
// the rows the fetch has reported passed over, so that each is reported once, when first seen.
// Poller thread only, as the store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "store/audit_translate_db.h"

namespace qorlog {

class CSqliteException;

namespace storereport {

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
