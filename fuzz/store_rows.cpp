#include "fuzz/store_rows.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"

namespace qorfuzz {
namespace {

constexpr size_t kMaxRows = 160;

std::unique_ptr<testsupport::TempDir> g_folder;
std::unique_ptr<testsupport::QueueFile> g_queue;

void RemoveFolder() {
  g_queue.reset();
  g_folder.reset();
}

Value Text(std::string bytes) { return {Value::Kind::kText, std::move(bytes)}; }
Value Blob(std::string bytes) { return {Value::Kind::kBlob, std::move(bytes)}; }

// A value as the kit's queue writer takes it: NULL, or bytes bound as TEXT or as a BLOB.
testsupport::Text Cell(const Value& value) {
  if (value.kind == Value::Kind::kNull) return std::nullopt;
  return value.bytes;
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
  g_folder = std::make_unique<testsupport::TempDir>(testsupport::MemoryBackedBase());
  g_queue = std::make_unique<testsupport::QueueFile>(g_folder->DatabasePath());
  std::atexit(&RemoveFolder);
  g_queue->CreateTable();
}

void FillQueue(std::vector<Row>& rows) {
  g_queue->Exec("delete from auditTranslate");
  std::vector<testsupport::Row> cells;
  cells.reserve(rows.size());
  for (const Row& row : rows) {
    testsupport::Row cell{Cell(row.guid), Cell(row.type), Cell(row.content)};
    cell.blobGuid = row.guid.kind == Value::Kind::kBlob;
    cell.blobType = row.type.kind == Value::Kind::kBlob;
    cell.blobContent = row.content.kind == Value::Kind::kBlob;
    cells.push_back(std::move(cell));
  }
  const std::vector<int64_t> ids = g_queue->InsertAll(cells);
  for (size_t i = 0; i < rows.size(); ++i) rows[i].rowId = ids[i];
}

std::set<int64_t> RowIdsLeft() { return g_queue->RowIds(); }

}  // namespace qorfuzz
