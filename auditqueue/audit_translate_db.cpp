#include "auditqueue/audit_translate_db.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "auditqueue/store_text.h"
#include "contract/names.h"
#include "platform/kernel.h"
#include "sqlite/sqlite_busy_wait.h"
#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_query.h"

static_assert(std::is_trivial<CAuditTranslateDb>::value &&
                  std::is_standard_layout<CAuditTranslateDb>::value,
              "the store is a plain structure, made zero-filled");

namespace {

using platform::WideString;
using storetext::GuidLiteral;
using storetext::ToAnsi;
using storetext::ToWide;
using storetext::WithGuid;
using storetext::WithLiteral;

constexpr size_t kPathCapacity = sizeof(CAuditTranslateDb::databasePath);
constexpr size_t kRowsPerFetch = 50;
constexpr size_t kFetchByteBound = CAuditTranslateDb::kDefaultFetchByteBound;
constexpr char kFindTable[] = "select * from sqlite_master where name='auditTranslate'";
// Code page 936: "Sqlite数据库sqlite_master操作失败,%s" and
// "Sqlite数据库auditTranslate操作失败,%s".
constexpr char kMasterFailed[] =
    "Sqlite\xca\xfd\xbe\xdd\xbf\xe2sqlite_master\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,%s";
constexpr char kTableFailed[] =
    "Sqlite\xca\xfd\xbe\xdd\xbf\xe2"
    "auditTranslate\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,%s";
// The fetch's own lines, for rows it leaves in the table.
constexpr char kTooLarge[] =
    "auditTranslate: a row of type '%s' passed over, its Guid and Content of %llu bytes exceed "
    "the %llu bytes one fetch may hold";
constexpr char kNoGuid[] =
    "auditTranslate: %llu row(s) of type '%s' left in the table, their Guid (NULL, BLOB, REAL or "
    "a text with a zero byte) names no row a deletion could match";

// Appends `text` to the zero-terminated text in `buffer`; what does not fit in `capacity` bytes
// (terminator included) is cut.
void AppendBounded(char* buffer, size_t capacity, const char* text) {
  size_t length = std::strlen(buffer);
  while (*text != '\0' && length + 1 < capacity) buffer[length++] = *text++;
  buffer[length] = '\0';
}

void ResolvePath(char* databasePath) {
  char directory[kPathCapacity] = {};
  platform::GetSystemDirectoryA(directory, kPathCapacity);
  if (char* separator = std::strrchr(directory, platform::kPathSeparator)) separator[1] = '\0';
  AppendBounded(directory, kPathCapacity, contract::kQueueFileName);
  AppendBounded(databasePath, kPathCapacity, directory);
}

// The store's busy policy, with `keepGoing` (when given) as its stop flag.
SqliteBusyPolicy PolicyOf(const CAuditTranslateDb& store,
                          const std::atomic<bool>* keepGoing = nullptr) {
  SqliteBusyPolicy policy = store.busyPolicy != nullptr ? *store.busyPolicy : SqliteBusyPolicy();
  if (keepGoing != nullptr) policy.keepWaiting = keepGoing;
  return policy;
}

// Every connection of the store opens the file here.
void Open(CSqliteDB& db, const CAuditTranslateDb& store) { db.OpenDatabase(store.databasePath); }

// A narrow debug line from `format` and its values, at full length.
template <typename... Values>
void ReportLine(const char* format, Values... values) {
  const int length = std::snprintf(nullptr, 0, format, values...);
  if (length < 0) return;
  std::string line(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&line[0], line.size(), format, values...);
  platform::OutputDebugStringA(line.c_str());
}

// One debug line: `format` with the exception's message in place of its %s.
void Report(const char* format, const CSqliteException& failure) {
  ReportLine(format, failure.Message() != nullptr ? failure.Message() : "");
}

// Deletes the rows whose Guid is `guid` and, when `type` is given, whose Type is that type:
// 0 ran, -1 failed.
int32_t DeleteGuid(const CAuditTranslateDb& store, const SqliteBusyPolicy& policy,
                   const GuidLiteral& guid, const std::string* type) {
  int32_t result = -1;
  CSqliteDB db(policy);
  try {
    Open(db, store);
    std::string sql = WithGuid("delete from auditTranslate where Guid=", guid);
    if (type != nullptr) sql = WithLiteral((sql + " and Type=").c_str(), *type);
    CSqliteQuery deletion = db.RunQuery(sql.c_str());
    result = 0;
  } catch (const CSqliteException& failure) {
    Report(kTableFailed, failure);
  } catch (...) {
  }
  db.CloseDatabase();
  return result;
}

// True once the caller has asked the store's work to stop (the policy's stop flag).
bool StopAsked(const SqliteBusyPolicy& policy) {
  return policy.keepWaiting != nullptr && !policy.keepWaiting->load(std::memory_order_acquire);
}

size_t ByteBoundOf(const CAuditTranslateDb& store) {
  return store.fetchByteBound != 0 ? store.fetchByteBound : kFetchByteBound;
}

bool IsNoSuchTable(const char* errorText) {
  return std::strncmp(errorText, "no such table", 13) == 0;
}

// EnsureReady, its connection waiting as `policy` says.
int32_t EnsureReadyWith(CAuditTranslateDb& store, const SqliteBusyPolicy& policy) {
  char* const databasePath = store.databasePath;
  if (databasePath[0] != '\0' && !store.tableCheckDue) return 1;
  if (databasePath[0] == '\0') ResolvePath(databasePath);

  int32_t result = 1;
  bool present = false;
  CSqliteDB db(policy);
  try {
    Open(db, store);
    CSqliteQuery query = db.RunQuery(kFindTable);
    present = !query.IsAtEnd();
  } catch (const CSqliteException& failure) {
    Report(kMasterFailed, failure);
    result = 0;
  } catch (...) {
  }
  if (!present) {
    try {
      db.ExecuteStatement(contract::kQueueTableCreation);
    } catch (const CSqliteException& failure) {
      Report(kMasterFailed, failure);
      result = 0;
    } catch (...) {
    }
  }
  db.CloseDatabase();
  // A check made because a select found no table is made again until it succeeds.
  if (result == 1) store.tableCheckDue = false;
  return result;
}

}  // namespace

int32_t CAuditTranslateDb::EnsureReady() { return EnsureReadyWith(*this, PolicyOf(*this)); }

bool CAuditTranslateDb::FetchByType(const WCHAR* type, std::vector<WideString>& contents,
                                    const std::atomic<bool>* keepGoing) {
  contents.clear();
  const SqliteBusyPolicy policy = PolicyOf(*this, keepGoing);
  if (EnsureReadyWith(*this, policy) == 0) return false;
  std::string ansiType;
  if (type == nullptr || !ToAnsi(type, ansiType)) return true;

  // The Guids of the rows read, as the table holds them, for the deletions; guids[i] is the
  // Guid of contents[i].
  std::vector<GuidLiteral> guids;
  size_t unnamed = 0;  // rows left because no deletion could name their Guid
  const size_t bound = ByteBoundOf(*this);
  CSqliteDB db(policy);
  try {
    // Reserved, so that a row is either in both lists or in neither.
    contents.reserve(kRowsPerFetch);
    guids.reserve(kRowsPerFetch);
    Open(db, *this);
    CSqliteQuery query;
    try {
      query =
          db.RunQuery(WithLiteral("select * from auditTranslate where Type=", ansiType).c_str());
    } catch (const CSqliteException&) {
      // The file was deleted, replaced, or the table never made: test and create it again.
      if (IsNoSuchTable(db.ErrorText())) tableCheckDue = true;
      throw;
    }
    size_t held = 0;
    while (!query.IsAtEnd() && guids.size() < kRowsPerFetch) {
      // Only a Guid that a literal matches can delete its row, and only its row: a text without
      // a zero byte, or an integer. A NULL, a BLOB, a REAL (whose text form is rounded) or a
      // text with a zero byte inside (whose literal would name a shorter Guid) is left, unread.
      const bool number = query.ColumnIsInteger("Guid");
      const bool named = number || query.ColumnIsPlainText("Guid");
      // The sizes before the values are read: a row too large for the bound is passed over
      // without being copied, and a row that would take the fetch past it waits for the next.
      const size_t bytes = static_cast<size_t>(query.ColumnBytes("Content")) +
                           static_cast<size_t>(query.ColumnBytes("Guid"));
      if (!named) {
        ++unnamed;
      } else if (bytes > bound) {
        ReportLine(kTooLarge, ansiType.c_str(), static_cast<unsigned long long>(bytes),
                   static_cast<unsigned long long>(bound));
      } else if (held + bytes > bound) {
        break;
      } else {
        const char* content = query.ColumnText("Content");
        const char* guid = query.ColumnText("Guid");
        WideString wideContent;
        if (guid != nullptr && ToWide(content != nullptr ? content : "", wideContent)) {
          GuidLiteral literal{guid, number};
          contents.push_back(std::move(wideContent));
          guids.push_back(std::move(literal));
          held += bytes;
        }
      }
      query.Advance();
    }
  } catch (...) {
  }
  db.CloseDatabase();
  if (unnamed != 0) {
    ReportLine(kNoGuid, static_cast<unsigned long long>(unnamed), ansiType.c_str());
  }

  // Each deletion names the type fetched as well as the Guid: a row of another type that
  // happens to share a Guid with a row read was never read, and stays. Once a stop is asked no
  // further row is deleted, and a row that was not deleted is not returned: it stays queued for
  // the next load rather than being delivered now and again later. A row whose deletion fails
  // for another reason is returned (it stays queued, and is delivered again by a later fetch).
  // The indexes into `guids` of the rows deleted; reserved, so that nothing below allocates once
  // the first row is deleted.
  std::vector<size_t> deleted;
  deleted.reserve(guids.size());
  size_t kept = 0;
  for (; kept < guids.size(); ++kept) {
    if (StopAsked(policy)) break;
    const int32_t result = DeleteGuid(*this, policy, guids[kept], &ansiType);
    if (result != 0 && StopAsked(policy)) break;
    if (result == 0) deleted.push_back(kept);
  }
  if (kept < guids.size()) {
    // Of the rows not reached, those that share a Guid with a row deleted went with it.
    size_t out = kept;
    for (size_t i = kept; i < guids.size(); ++i) {
      const bool gone = std::any_of(deleted.begin(), deleted.end(),
                                    [&](size_t d) { return guids[d] == guids[i]; });
      if (gone) contents[out++] = std::move(contents[i]);
    }
    contents.resize(out);
  }
  return true;
}

int32_t CAuditTranslateDb::DeleteByGuid(const WCHAR* guid) {
  if (EnsureReady() == 0) return -1;
  std::string ansiGuid;
  if (guid == nullptr || !ToAnsi(guid, ansiGuid)) return -1;
  return DeleteGuid(*this, PolicyOf(*this), GuidLiteral{ansiGuid, false}, nullptr);
}
