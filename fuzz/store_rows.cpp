#include "fuzz/store_rows.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "contract/names.h"
#include "hostkit/environment.h"

namespace qorfuzz {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxRows = 160;
constexpr const char* kCreateTable = contract::kQueueTableCreation;

sqlite3* g_queue = nullptr;
fs::path g_folder;

void Fail(const char* what) {
  std::fprintf(stderr, "store_fetch_fuzzer: %s: %s\n", what,
               g_queue != nullptr ? sqlite3_errmsg(g_queue) : "no connection");
  std::abort();
}

void Exec(const char* sql) {
  if (sqlite3_exec(g_queue, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

void RemoveFolder() {
  if (g_queue != nullptr) sqlite3_close(g_queue);
  g_queue = nullptr;
  std::error_code ignored;
  fs::remove_all(g_folder, ignored);
}

Value Text(std::string bytes) { return {Value::Kind::kText, std::move(bytes)}; }
Value Blob(std::string bytes) { return {Value::Kind::kBlob, std::move(bytes)}; }

void Bind(sqlite3_stmt* statement, int index, const Value& value) {
  const int size = static_cast<int>(value.bytes.size());
  int result = SQLITE_OK;
  switch (value.kind) {
    case Value::Kind::kText:
      result = sqlite3_bind_text(statement, index, value.bytes.data(), size, SQLITE_TRANSIENT);
      break;
    case Value::Kind::kBlob:
      result = sqlite3_bind_blob(statement, index, value.bytes.data(), size, SQLITE_TRANSIENT);
      break;
    case Value::Kind::kNull:
      result = sqlite3_bind_null(statement, index);
      break;
  }
  if (result != SQLITE_OK) Fail("bind");
}

}  // namespace

// Format: the type to fetch (a length-limited string of libFuzzer's data provider; up to its
// first zero byte, read as UTF-8), then rows until the input runs out. Each row takes a choice of
// Type, a choice of Guid, TEXT or BLOB Content, a number of copies (1 to 8), and the bytes of its
// Guid, Content and (for one Type choice) its own Type.
Layout LayOut(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  Layout layout;
  const std::string typeBytes = input.ConsumeRandomLengthString(64);
  layout.type = platform::Utf8ToUtf16(std::string(typeBytes.c_str()));
  layout.ansiType = platform::Utf16ToUtf8(layout.type);
  while (input.remaining_bytes() > 0 && layout.rows.size() < kMaxRows) {
    const uint8_t typeChoice = input.ConsumeIntegral<uint8_t>() % 8;
    const uint8_t guidChoice = input.ConsumeIntegral<uint8_t>() % 5;
    const bool blobContent = input.ConsumeBool();
    const int copies = input.ConsumeIntegralInRange<int>(1, 8);
    const std::string guid = input.ConsumeRandomLengthString(48);
    const std::string content = input.ConsumeRandomLengthString(96);
    Value type;
    switch (typeChoice) {
      case 3:
        type = Text(typeBytes);
        break;  // as given: zero bytes, invalid UTF-8
      case 4:
        type = Blob(layout.ansiType);
        break;
      case 5:
        break;  // NULL
      case 6:
        type = Text(input.ConsumeRandomLengthString(16));
        break;
      case 7:
        type = Text(layout.ansiType + " ");
        break;
      default:
        type = Text(layout.ansiType);
        break;
    }
    for (int copy = 0; copy < copies && layout.rows.size() < kMaxRows; ++copy) {
      Row row;
      row.type = type;
      switch (guidChoice) {
        case 0:
          row.guid = Text(guid);
          break;
        case 1:
          row.guid = Text(guid + std::to_string(copy));
          break;
        case 2:
          row.guid = Blob(guid);
          break;
        case 3:
          break;  // NULL
        default:
          row.guid = layout.rows.empty() ? Text(guid) : layout.rows.back().guid;
          break;
      }
      const std::string tagged = "#" + std::to_string(layout.rows.size()) + ":" + content;
      row.content = blobContent ? Blob(tagged) : Text(tagged);
      layout.rows.push_back(std::move(row));
    }
  }
  return layout;
}

void OpenQueue() {
  if (g_queue != nullptr) return;
  const fs::path shm("/dev/shm");
  std::error_code error;
  const fs::path base = fs::is_directory(shm, error) ? shm : fs::temp_directory_path();
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  g_folder = base / ("qor-store-fuzz-" + std::to_string(stamp));
  fs::create_directories(g_folder / "system");
  platform::SetEnv("QORHOOK_SYSTEM_DIR", (g_folder / "system").string());
  if (sqlite3_open((g_folder / contract::kQueueFileName).string().c_str(), &g_queue) != SQLITE_OK) {
    Fail("open");
  }
  std::atexit(&RemoveFolder);
  Exec(kCreateTable);
}

void FillQueue(std::vector<Row>& rows) {
  Exec("delete from auditTranslate");
  Exec("begin");
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(g_queue, "insert into auditTranslate(Guid, Type, Content) values(?, ?, ?)",
                         -1, &insert, nullptr) != SQLITE_OK) {
    Fail("prepare");
  }
  for (Row& row : rows) {
    Bind(insert, 1, row.guid);
    Bind(insert, 2, row.type);
    Bind(insert, 3, row.content);
    if (sqlite3_step(insert) != SQLITE_DONE) Fail("insert");
    row.rowId = sqlite3_last_insert_rowid(g_queue);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec("commit");
}

std::set<int64_t> RowIdsLeft() {
  std::set<int64_t> left;
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(g_queue, "select rowid from auditTranslate", -1, &select, nullptr) !=
      SQLITE_OK) {
    Fail("prepare");
  }
  while (sqlite3_step(select) == SQLITE_ROW) left.insert(sqlite3_column_int64(select, 0));
  sqlite3_finalize(select);
  return left;
}

}  // namespace qorfuzz
