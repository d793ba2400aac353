#include "store/store_report.h"

#include "contract/names.h"
#include "platform/debug_line.h"
#include "platform/kernel.h"
#include "sqlite/sqlite_exception.h"

namespace qorlog {

namespace storereport {
namespace {

// "Sqlite数据库sqlite_master操作失败,%s" and "Sqlite数据库auditTranslate操作失败,%s", in code page
// 936 (Windows) and UTF-8 (Linux).
constexpr char kMasterFailed936[] =
    "Sqlite\xca\xfd\xbe\xdd\xbf\xe2sqlite_master\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,%s";
constexpr char kMasterFailedUtf8[] =
    "Sqlite\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93sqlite_master\xe6\x93\x8d\xe4\xbd\x9c\xe5\xa4\xb1"
    "\xe8\xb4\xa5,%s";
constexpr char kTableFailed936[] =
    "Sqlite\xca\xfd\xbe\xdd\xbf\xe2" QOR_QUEUE_TABLE "\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,%s";
constexpr char kTableFailedUtf8[] = "Sqlite\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93" QOR_QUEUE_TABLE
                                    "\xe6\x93\x8d\xe4\xbd\x9c\xe5\xa4\xb1\xe8\xb4\xa5,%s";
}  // namespace

const char* MessageOf(const CSqliteException& failure) {
  return failure.Message() != nullptr ? failure.Message() : "";
}
void ReportMaster(const CSqliteException& failure) {
  platform::DebugLineA(platform::kWholeLine,
                       platform::NarrowDebugText(kMasterFailed936, kMasterFailedUtf8),
                       MessageOf(failure));
}
void ReportTable(const CSqliteException& failure) {
  platform::DebugLineA(platform::kWholeLine,
                       platform::NarrowDebugText(kTableFailed936, kTableFailedUtf8),
                       MessageOf(failure));
}

uint64_t Hash(uint64_t hash, const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  // The product wraps at 64 bits. Chained calls give the same key as one call over the joined
  // bytes, so the order of the fields matters.
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}

bool FirstReport(CAuditTranslateDb& store, uint64_t key) {
  // reportedNext counts every key stored and is not wrapped, so until the ring is full only that
  // many slots are searched: at 3, slots 0 to 2 are compared and a new key goes to slot 3.
  const size_t held = store.reportedNext < CAuditTranslateDb::kReportedRows
                          ? store.reportedNext
                          : CAuditTranslateDb::kReportedRows;
  for (size_t i = 0; i < held; ++i) {
    if (store.reported[i] == key) return false;
  }
  store.reported[store.reportedNext % CAuditTranslateDb::kReportedRows] = key;
  ++store.reportedNext;
  return true;
}

}  // namespace storereport

}  // namespace qorlog
