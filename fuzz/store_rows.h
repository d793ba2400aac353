// The queue table as store_fetch_fuzzer lays it out: how an input becomes the type to fetch and
// a list of rows, and the fuzzer's own connection to the queue database that writes those rows
// and reads what is left after a fetch.
//
// OpenQueue makes a fresh folder of the test kit (under /dev/shm where there is one), which points
// QORHOOK_SYSTEM_DIR at "<folder>/system" so that the store finds "<folder>/AuditTranslate.db",
// creates the table as the module does (the kit's queue writer), and removes the folder when the
// process exits. Values are bound as parameters with their lengths, so zero bytes and quotes reach
// the table as they are. The connection is the process's own and holds no lock between calls.
// One thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/utf.h"

namespace qorfuzz {

// One SQL value of a column.
struct Value {
  enum class Kind { kText, kBlob, kNull };
  Kind kind = Kind::kNull;
  std::string bytes;
};

struct Row {
  Value guid;
  Value type;
  Value content;      // always "#<index>:" and then the input's bytes, so a text names its row
  int64_t rowId = 0;  // set by FillQueue
};

struct Layout {
  platform::WideString type;  // the type to fetch
  std::string ansiType;       // its ANSI (UTF-8) form, as the store puts it into SQL
  std::vector<Row> rows;      // in the order inserted, which is the table's order
};

// True when `value` is a TEXT whose bytes equal `bytes`: how the select's Type= compares.
inline bool IsText(const Value& value, const std::string& bytes) {
  return value.kind == Value::Kind::kText && value.bytes == bytes;
}

// Reads the type and the rows from a fuzzer input (see store_rows.cpp for the format).
Layout LayOut(const uint8_t* data, size_t size);

// The queue database of the process: made on the first call, table created.
void OpenQueue();
// Empties the table, then inserts `rows` in order (one transaction) and sets their rowId.
void FillQueue(std::vector<Row>& rows);
// The rowids still in the table.
std::set<int64_t> RowIdsLeft();

}  // namespace qorfuzz
