#include "auditqueue/audit_translate_db.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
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
#include "sqlite/sqlite_statement.h"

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
constexpr char kFindTable[] = "select * from sqlite_master where name='auditTranslate'";
// How the table is held: a table with rowids (the store names each row by it) or not.
constexpr char kTableKind[] =
    "select type, wr from pragma_table_list where schema='main' and "
    "name='auditTranslate' collate nocase";
// The rows of a type, with their values' types: nothing but the record headers is read.
constexpr char kSelectRowIds[] =
    "select rowid, typeof(Guid), typeof(Content) from auditTranslate where Type=?1";
constexpr char kSelectGuid[] = "select Guid from auditTranslate where rowid=?1";
// Deletes the row read, if it is still the row read, and gives its Content.
constexpr char kDeleteRow[] =
    "delete from auditTranslate where rowid=?1 and Guid is ?2 and Type=?3 returning Content";

// "Sqlite数据库sqlite_master操作失败,%s" and "Sqlite数据库auditTranslate操作失败,%s", in code page
// 936 (Windows) and UTF-8 (Linux).
constexpr char kMasterFailed936[] =
    "Sqlite\xca\xfd\xbe\xdd\xbf\xe2sqlite_master\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,%s";
constexpr char kMasterFailedUtf8[] =
    "Sqlite\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93sqlite_master\xe6\x93\x8d\xe4\xbd\x9c\xe5\xa4\xb1"
    "\xe8\xb4\xa5,%s";
constexpr char kTableFailed936[] =
    "Sqlite\xca\xfd\xbe\xdd\xbf\xe2"
    "auditTranslate\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,%s";
constexpr char kTableFailedUtf8[] =
    "Sqlite\xe6\x95\xb0\xe6\x8d\xae\xe5\xba\x93"
    "auditTranslate\xe6\x93\x8d\xe4\xbd\x9c\xe5\xa4\xb1\xe8\xb4\xa5,%s";
// The fetch's own lines, for rows it passes over.
constexpr char kTooLarge[] =
    "auditTranslate: a row of type '%s' passed over, its Guid and Content of %llu bytes exceed "
    "the %llu bytes one fetch may hold";
constexpr char kNotLoaded[] =
    "auditTranslate: a row of type '%s' passed over, it could not be loaded: %s";
constexpr char kNotConverted[] =
    "auditTranslate: a row of type '%s' left in the table, its Content has no UTF-16 form";
constexpr char kNoGuid[] =
    "auditTranslate: a row of type '%s' left in the table, its Guid (NULL, BLOB, REAL or a text "
    "with a zero byte) names no row a deletion could match in a table without rowids";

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

const char* MessageOf(const CSqliteException& failure) {
  return failure.Message() != nullptr ? failure.Message() : "";
}
void ReportMaster(const CSqliteException& failure) {
  ReportLine(platform::NarrowDebugText(kMasterFailed936, kMasterFailedUtf8), MessageOf(failure));
}
void ReportTable(const CSqliteException& failure) {
  ReportLine(platform::NarrowDebugText(kTableFailed936, kTableFailedUtf8), MessageOf(failure));
}

// True once the caller has asked the store's work to stop (the policy's stop flag).
bool StopAsked(const SqliteBusyPolicy& policy) {
  return policy.keepWaiting != nullptr && !policy.keepWaiting->load(std::memory_order_acquire);
}

bool IsNoSuchTable(const char* errorText) {
  return std::strncmp(errorText, "no such table", 13) == 0;
}

// A value SQLite could not load for want of memory, or larger than it loads at all.
bool IsTooLargeToLoad(const CSqliteException& failure) {
  return failure.Code() == SQLITE_NOMEM || failure.Code() == SQLITE_TOOBIG;
}

// FNV-1a over `bytes`, continuing from `hash`.
uint64_t Hash(uint64_t hash, const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  return hash;
}
constexpr uint64_t kHashSeed = 0xcbf29ce484222325ull;

// True the first time `key` is seen (it is remembered then); false when it was reported before.
bool FirstReport(CAuditTranslateDb& store, uint64_t key) {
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

// EnsureReady, its connection waiting as `policy` says. A stop asked during the test or the
// creation writes no line and leaves the test due.
int32_t EnsureReadyWith(CAuditTranslateDb& store, const SqliteBusyPolicy& policy) {
  char* const databasePath = store.databasePath;
  if (databasePath[0] != '\0' && !store.tableCheckDue) return 1;
  if (databasePath[0] == '\0') ResolvePath(databasePath);

  int32_t result = 1;
  bool present = false;
  CSqliteDB db(policy);
  auto failed = [&](const CSqliteException& failure) {
    if (!StopAsked(policy)) ReportMaster(failure);
    result = 0;
  };
  try {
    Open(db, store);
    CSqliteQuery query = db.RunQuery(kFindTable);
    present = !query.IsAtEnd();
  } catch (const CSqliteException& failure) {
    failed(failure);
  } catch (...) {
  }
  if (!present && StopAsked(policy)) result = 0;
  if (!present && !StopAsked(policy)) {
    try {
      db.ExecuteStatement(contract::kQueueTableCreation);
      db.ExecuteStatement(contract::kQueueTypeIndexCreation);
    } catch (const CSqliteException& failure) {
      failed(failure);
    } catch (...) {
    }
  }
  db.CloseDatabase();
  // A check made because a select found no table is made again until it succeeds; one that a
  // stop cut short is made again by the next fetch.
  if (result == 0 && StopAsked(policy)) {
    store.tableCheckDue = true;
    return 0;
  }
  if (result == 1) store.tableCheckDue = false;
  return result;
}

// One fetch: the rows of one type, deleted and delivered one at a time.
class Fetch {
 public:
  Fetch(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, std::string type,
        CAuditRecordSink& sink)
      : store_(store), policy_(policy), type_(std::move(type)), sink_(sink) {}

  void Run() {
    std::vector<Candidate> rows;
    rows.reserve(kRowsPerFetch);
    {
      CSqliteDB db(policy_);
      try {
        Open(db, store_);
        if (!HasRowIds(db)) {
          db.CloseDatabase();
          LiteralRoad();
          return;
        }
        ReadRowIds(db, rows);
      } catch (const CSqliteException& failure) {
        Failed(failure);
      } catch (...) {
      }
    }
    // The rows read before a failure are still taken, one by one.
    TakeRows(rows);
  }

 private:
  struct Candidate {
    int64_t rowid;
    CSqliteValue guid;
  };
  enum class Taken { kDelivered, kGone, kPassedOver, kFailed };

  size_t Bound() const {
    return store_.fetchByteBound != 0 ? store_.fetchByteBound
                                      : CAuditTranslateDb::kDefaultFetchByteBound;
  }

  // A failure ends the fetch: one line, unless the stop was asked (or a line was written).
  void Failed(const CSqliteException& failure) {
    if (StopAsked(policy_) || store_.fetchFailed) return;
    store_.fetchFailed = true;
    ReportTable(failure);
  }

  // Hands the record on; false when the sink let an exception out (the fetch ends).
  bool Deliver(const WideString& content) {
    try {
      sink_.Deliver(content.c_str());
      return true;
    } catch (...) {
      return false;
    }
  }

  template <typename... Values>
  void ReportOnce(uint64_t key, const char* format, Values... values) {
    if (FirstReport(store_, key)) ReportLine(format, type_.c_str(), values...);
  }
  uint64_t RowKey(char cause, int64_t rowid, uint64_t bytes) const {
    uint64_t key = Hash(kHashSeed, &cause, 1);
    key = Hash(key, &rowid, sizeof rowid);
    return Hash(key, &bytes, sizeof bytes);
  }

  // Whether the table has rowids (a view or a WITHOUT ROWID table has none). A missing table
  // counts as one: its select says so.
  static bool HasRowIds(CSqliteDB& db) {
    CSqliteStatement kind(db, kTableKind);
    if (!kind.Step()) return true;
    const char* type = kind.ColumnText(0);
    return type != nullptr && std::strcmp(type, "table") == 0 && kind.ColumnInt64(1) == 0;
  }

  // The size of a value as stored, from the type typeof() gave: texts and BLOBs from the row's
  // header, without loading them.
  static uint64_t SizeOf(CSqliteDB& db, const char* column, const char* type, int64_t rowid) {
    if (type == nullptr || std::strcmp(type, "null") == 0) return 0;
    if (std::strcmp(type, "text") != 0 && std::strcmp(type, "blob") != 0) return 8;
    return static_cast<uint64_t>(db.BlobBytes("auditTranslate", column, rowid));
  }

  // Reads the rows to take: up to 50 within the byte bound, their rowids and Guids.
  void ReadRowIds(CSqliteDB& db, std::vector<Candidate>& rows) {
    std::unique_ptr<CSqliteStatement> select;
    try {
      select.reset(new CSqliteStatement(db, kSelectRowIds));
    } catch (const CSqliteException&) {
      // The file was deleted, replaced, or the table never made: the next fetch tests and
      // creates it again, and says so if that fails.
      if (!IsNoSuchTable(db.ErrorText())) throw;
      store_.tableCheckDue = true;
      return;
    }
    select->BindText(1, type_);
    CSqliteStatement guidOf(db, kSelectGuid);
    uint64_t held = 0;
    while (rows.size() < kRowsPerFetch && select->Step()) {
      const int64_t rowid = select->ColumnInt64(0);
      const uint64_t bytes = SizeOf(db, "Guid", select->ColumnText(1), rowid) +
                             SizeOf(db, "Content", select->ColumnText(2), rowid);
      if (bytes > Bound()) {
        ReportOnce(RowKey('b', rowid, bytes), kTooLarge, static_cast<unsigned long long>(bytes),
                   static_cast<unsigned long long>(Bound()));
        continue;
      }
      if (held + bytes > Bound()) break;
      try {
        guidOf.BindInt64(1, rowid);
        if (guidOf.Step()) rows.push_back({rowid, guidOf.ColumnValue(0)});
        guidOf.Reset();
      } catch (const CSqliteException& failure) {
        if (!IsTooLargeToLoad(failure)) throw;
        ReportOnce(RowKey('m', rowid, bytes), kNotLoaded, MessageOf(failure));
        guidOf.Reset();
        continue;
      }
      held += bytes;
    }
  }

  // Deletes one row read, if it is still there as read, and gives its Content.
  Taken TakeRow(const Candidate& row, WideString& content) {
    CSqliteDB db(policy_);
    try {
      Open(db, store_);
      db.ExecuteStatement("begin immediate");
      std::string narrow;
      bool found = false;
      {
        CSqliteStatement deletion(db, kDeleteRow);
        deletion.BindInt64(1, row.rowid);
        deletion.BindValue(2, row.guid);
        deletion.BindText(3, type_);
        if (deletion.Step()) {
          found = true;
          const char* text = deletion.ColumnText(0);
          narrow.assign(text != nullptr ? text : "");
          while (deletion.Step()) {
          }
        }
      }
      // Closing the connection without a commit rolls the deletion back.
      if (!found || db.Changes() != 1) return Taken::kGone;
      if (!ToWide(narrow.c_str(), content)) {
        ReportOnce(RowKey('c', row.rowid, narrow.size()), kNotConverted);
        return Taken::kPassedOver;
      }
      db.ExecuteStatement("commit");
      return Taken::kDelivered;
    } catch (const CSqliteException& failure) {
      if (IsTooLargeToLoad(failure) && !StopAsked(policy_)) {
        ReportOnce(RowKey('m', row.rowid, 0), kNotLoaded, MessageOf(failure));
        return Taken::kPassedOver;
      }
      Failed(failure);
    } catch (const std::bad_alloc&) {
      ReportOnce(RowKey('m', row.rowid, 0), kNotLoaded, "out of memory");
      return Taken::kPassedOver;
    } catch (...) {
    }
    return Taken::kFailed;
  }

  void TakeRows(const std::vector<Candidate>& rows) {
    WideString content;
    for (const Candidate& row : rows) {
      if (StopAsked(policy_)) return;
      const Taken taken = TakeRow(row, content);
      if (taken == Taken::kFailed) return;
      if (taken == Taken::kDelivered && !Deliver(content)) return;
    }
  }

  // A table without rowids: the rows are loaded as before, and each is deleted by its Guid and
  // its Type as literals.
  void LiteralRoad() {
    std::vector<GuidLiteral> guids;
    std::vector<WideString> contents;
    CSqliteDB db(policy_);
    try {
      Open(db, store_);
      CSqliteQuery query =
          db.RunQuery(WithLiteral("select * from auditTranslate where Type=", type_).c_str());
      uint64_t held = 0;
      while (!query.IsAtEnd() && guids.size() < kRowsPerFetch) {
        const bool number = query.ColumnIsInteger("Guid");
        const bool named = number || query.ColumnIsPlainText("Guid");
        const uint64_t bytes = static_cast<uint64_t>(query.ColumnBytes("Content")) +
                               static_cast<uint64_t>(query.ColumnBytes("Guid"));
        const uint64_t key = Hash(Hash(kHashSeed, type_.data(), type_.size()), &bytes, 8);
        if (!named) {
          ReportOnce(key, kNoGuid);
        } else if (bytes > Bound()) {
          ReportOnce(key, kTooLarge, static_cast<unsigned long long>(bytes),
                     static_cast<unsigned long long>(Bound()));
        } else if (held + bytes > Bound()) {
          break;
        } else {
          const char* content = query.ColumnText("Content");
          const char* guid = query.ColumnText("Guid");
          WideString wide;
          if (guid != nullptr && ToWide(content != nullptr ? content : "", wide)) {
            GuidLiteral literal{guid, number};
            contents.push_back(std::move(wide));
            guids.push_back(std::move(literal));
            held += bytes;
          }
        }
        query.Advance();
      }
    } catch (const CSqliteException& failure) {
      Failed(failure);
    } catch (...) {
    }
    db.CloseDatabase();
    for (size_t i = 0; i < guids.size(); ++i) {
      if (StopAsked(policy_)) return;
      CSqliteDB deleter(policy_);
      int32_t removed = 0;
      try {
        Open(deleter, store_);
        std::string sql = WithGuid("delete from auditTranslate where Guid=", guids[i]);
        removed =
            deleter.ExecuteStatement(WithLiteral((sql + " and Type=").c_str(), type_).c_str());
      } catch (const CSqliteException& failure) {
        Failed(failure);
        return;
      } catch (...) {
        return;
      }
      if (removed > 0 && !Deliver(contents[i])) return;
    }
  }

  CAuditTranslateDb& store_;
  const SqliteBusyPolicy& policy_;
  const std::string type_;
  CAuditRecordSink& sink_;
};

// Collects the records of a fetch into a list.
class ListSink final : public CAuditRecordSink {
 public:
  explicit ListSink(std::vector<WideString>& contents) : contents_(contents) {}
  void Deliver(const WCHAR* content) override { contents_.emplace_back(content); }

 private:
  std::vector<WideString>& contents_;
};

}  // namespace

int32_t CAuditTranslateDb::EnsureReady() { return EnsureReadyWith(*this, PolicyOf(*this)); }

bool CAuditTranslateDb::FetchByType(const WCHAR* type, CAuditRecordSink& sink,
                                    const std::atomic<bool>* keepGoing) {
  fetchFailed = false;
  const SqliteBusyPolicy policy = PolicyOf(*this, keepGoing);
  if (EnsureReadyWith(*this, policy) == 0) return false;
  std::string ansiType;
  try {
    if (type == nullptr || !ToAnsi(type, ansiType)) return true;
    Fetch(*this, policy, std::move(ansiType), sink).Run();
  } catch (...) {
    // Out of memory before the first deletion: nothing was taken.
  }
  return true;
}

bool CAuditTranslateDb::FetchByType(const WCHAR* type, std::vector<WideString>& contents,
                                    const std::atomic<bool>* keepGoing) {
  contents.clear();
  ListSink sink(contents);
  return FetchByType(type, sink, keepGoing);
}

int32_t CAuditTranslateDb::DeleteByGuid(const WCHAR* guid) {
  if (EnsureReady() == 0) return -1;
  std::string ansiGuid;
  if (guid == nullptr || !ToAnsi(guid, ansiGuid)) return -1;
  const SqliteBusyPolicy policy = PolicyOf(*this);
  int32_t result = -1;
  CSqliteDB db(policy);
  try {
    Open(db, *this);
    db.ExecuteStatement(
        WithGuid("delete from auditTranslate where Guid=", GuidLiteral{ansiGuid, false}).c_str());
    result = 0;
  } catch (const CSqliteException& failure) {
    if (!StopAsked(policy)) ReportTable(failure);
  } catch (...) {
  }
  return result;
}
