#include "auditqueue/audit_translate_db.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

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

constexpr size_t kPathCapacity = sizeof(CAuditTranslateDb::databasePath);
constexpr size_t kRowsPerFetch = 50;
constexpr char kFileName[] = "AuditTranslate.db";
constexpr char kFindTable[] = "select * from sqlite_master where name='auditTranslate'";
constexpr char kCreateTable[] =
    "create table auditTranslate(Guid varchar(128), Type varchar(60), Content varchar(2048))";
// Code page 936: "Sqlite数据库sqlite_master操作失败,%s" and
// "Sqlite数据库auditTranslate操作失败,%s".
constexpr char kMasterFailed[] =
    "Sqlite\xca\xfd\xbe\xdd\xbf\xe2sqlite_master\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,%s";
constexpr char kTableFailed[] =
    "Sqlite\xca\xfd\xbe\xdd\xbf\xe2"
    "auditTranslate\xb2\xd9\xd7\xf7\xca\xa7\xb0\xdc,%s";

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
  AppendBounded(directory, kPathCapacity, kFileName);
  AppendBounded(databasePath, kPathCapacity, directory);
}

SqliteBusyPolicy PolicyOf(const CAuditTranslateDb& store) {
  return store.busyPolicy != nullptr ? *store.busyPolicy : SqliteBusyPolicy();
}

// One debug line: `format` with the exception's message in place of its %s, at full length.
void Report(const char* format, const CSqliteException& failure) {
  const char* message = failure.Message() != nullptr ? failure.Message() : "";
  const int length = std::snprintf(nullptr, 0, format, message);
  if (length < 0) return;
  std::string line(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&line[0], line.size(), format, message);
  platform::OutputDebugStringA(line.c_str());
}

// The ANSI form of a zero-terminated wide text, sized from its real length.
bool ToAnsi(const WCHAR* text, std::string& ansi) {
  const int needed = platform::WideCharToMultiByte(text, -1, nullptr, 0);
  if (needed <= 0) return false;
  ansi.assign(static_cast<size_t>(needed), '\0');
  if (platform::WideCharToMultiByte(text, -1, &ansi[0], needed) != needed) return false;
  ansi.resize(static_cast<size_t>(needed) - 1);  // the terminator
  return true;
}

// The wide form of a zero-terminated ANSI text, sized from its real length.
bool ToWide(const char* text, WideString& wide) {
  const int needed = platform::MultiByteToWideChar(text, -1, nullptr, 0);
  if (needed <= 0) return false;
  wide.assign(static_cast<size_t>(needed), 0);
  if (platform::MultiByteToWideChar(text, -1, &wide[0], needed) != needed) return false;
  wide.resize(static_cast<size_t>(needed) - 1);
  return true;
}

// `head` followed by `value` as an SQL string literal, every single quote doubled.
std::string WithLiteral(const char* head, const std::string& value) {
  std::string sql(head);
  sql.reserve(sql.size() + value.size() + 2);
  sql += '\'';
  for (char c : value) {
    if (c == '\'') sql += '\'';
    sql += c;
  }
  sql += '\'';
  return sql;
}

// Deletes the rows whose Guid is `guid` (ANSI, as read or converted) and, when `type` is given,
// whose Type is that type: 0 ran, -1 failed.
int32_t DeleteAnsiGuid(const CAuditTranslateDb& store, const std::string& guid,
                       const std::string* type) {
  int32_t result = -1;
  CSqliteDB db(PolicyOf(store));
  try {
    db.OpenDatabase(store.databasePath);
    std::string sql = WithLiteral("delete from auditTranslate where Guid=", guid);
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

}  // namespace

int32_t CAuditTranslateDb::EnsureReady() {
  if (databasePath[0] != '\0') return 1;
  ResolvePath(databasePath);

  int32_t result = 1;
  bool present = false;
  CSqliteDB db(PolicyOf(*this));
  try {
    db.OpenDatabase(databasePath);
    CSqliteQuery query = db.RunQuery(kFindTable);
    present = !query.IsAtEnd();
  } catch (const CSqliteException& failure) {
    Report(kMasterFailed, failure);
    result = 0;
  } catch (...) {
  }
  if (!present) {
    try {
      db.ExecuteStatement(kCreateTable);
    } catch (const CSqliteException& failure) {
      Report(kMasterFailed, failure);
      result = 0;
    } catch (...) {
    }
  }
  db.CloseDatabase();
  return result;
}

bool CAuditTranslateDb::FetchByType(const WCHAR* type, std::vector<WideString>& contents) {
  contents.clear();
  if (EnsureReady() == 0) return false;
  std::string ansiType;
  if (type == nullptr || !ToAnsi(type, ansiType)) return true;

  // The Guids of the rows read, as the table holds them, for the deletions.
  std::vector<std::string> guids;
  CSqliteDB db(PolicyOf(*this));
  try {
    // Reserved, so that a row is either in both lists or in neither.
    contents.reserve(kRowsPerFetch);
    guids.reserve(kRowsPerFetch);
    db.OpenDatabase(databasePath);
    CSqliteQuery query;
    query = db.RunQuery(WithLiteral("select * from auditTranslate where Type=", ansiType).c_str());
    while (!query.IsAtEnd() && guids.size() < kRowsPerFetch) {
      // Only a Guid that a string literal matches can delete its row, and only its row: a NULL,
      // a BLOB or a text with a zero byte inside (whose literal would name a shorter Guid) is
      // skipped, unread.
      const bool deletable = query.ColumnIsPlainText("Guid");
      const char* content = query.ColumnText("Content");
      const char* guid = query.ColumnText("Guid");
      WideString wideContent;
      if (deletable && guid != nullptr && ToWide(content != nullptr ? content : "", wideContent)) {
        std::string ansiGuid(guid);
        contents.push_back(std::move(wideContent));
        guids.push_back(std::move(ansiGuid));
      }
      query.Advance();
    }
  } catch (...) {
  }
  db.CloseDatabase();

  // Each deletion names the type fetched as well as the Guid: a row of another type that
  // happens to share a Guid with a row read was never read, and stays.
  for (const std::string& guid : guids) DeleteAnsiGuid(*this, guid, &ansiType);
  return true;
}

int32_t CAuditTranslateDb::DeleteByGuid(const WCHAR* guid) {
  if (EnsureReady() == 0) return -1;
  std::string ansiGuid;
  if (guid == nullptr || !ToAnsi(guid, ansiGuid)) return -1;
  return DeleteAnsiGuid(*this, ansiGuid, nullptr);
}
