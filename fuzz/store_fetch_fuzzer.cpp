// libFuzzer target: the audit queue store's FetchByType over tables of arbitrary rows.
//
// One queue database for the process, in a fresh folder (under /dev/shm where there is one, so
// that the store's many small commits stay cheap), emptied before every input. The input gives
// the type to fetch and a list of rows whose Type, Guid and Content are TEXT, BLOB or NULL values
// of arbitrary bytes (invalid UTF-8, quotes, zero bytes), bound as parameters by the fuzzer's own
// connection, as the components that fill the queue would write them (store_rows.h). Then a
// zero-filled store fetches the type, and the fuzzer checks what came back against the rows
// before and after:
//   - at most 50 texts, each the whole Content of one row of that type (as SQLite compares the
//     Type, exactly), no row twice, in the table's order; a Content holding a zero byte is never
//     returned (it stays queued, a record would end there);
//   - every row returned has left the table (no deletion fails here: nothing else holds a lock);
//   - every row that left the table was returned: exactly the rows read are deleted, whatever
//     their Guid (NULL, BLOB, REAL, zero bytes, shared with other rows).
// Crashes, sanitizer reports and leaks are libFuzzer's to report; a broken property aborts.
// One thread.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/store_rows.h"
#include "store/audit_translate_db.h"

namespace {

using platform::WideString;
using qorfuzz::Row;

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "store_fetch_fuzzer: %s\n", what);
  std::abort();
}

// The row index in a returned text "#<index>:...", or -1.
long TagOf(const WideString& content, size_t* after) {
  if (content.size() < 3 || content[0] != '#') return -1;
  long index = 0;
  size_t at = 1;
  for (; at < content.size() && content[at] >= '0' && content[at] <= '9' && at < 8; ++at) {
    index = index * 10 + (content[at] - '0');
  }
  if (at == 1 || at >= content.size() || content[at] != ':') return -1;
  *after = at + 1;
  return index;
}

// The Content of `row` as the store must return it: its bytes up to the first zero, widened.
WideString ExpectedContent(const Row& row) {
  const std::string& bytes = row.content.bytes;
  return platform::Utf8ToUtf16(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qorfuzz::OpenQueue();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qorfuzz::Layout layout = qorfuzz::LayOut(data, size);
  qorfuzz::FillQueue(layout.rows);

  qorlog::CAuditTranslateDb store{};
  std::vector<WideString> contents;
  Require(store.FetchByType(layout.type.c_str(), contents), "the fetch reported the store unready");
  const std::set<int64_t> left = qorfuzz::RowIdsLeft();

  Require(contents.size() <= 50, "more than 50 rows in one fetch");
  std::set<int64_t> returned;
  long previous = -1;
  for (const WideString& content : contents) {
    size_t after = 0;
    const long index = TagOf(content, &after);
    Require(index > previous && index < static_cast<long>(layout.rows.size()),
            "a text returned that is no row's, or out of the table's order");
    previous = index;
    const Row& row = layout.rows[static_cast<size_t>(index)];
    Require(qorfuzz::IsText(row.type, layout.ansiType), "a row of another type was returned");
    Require(row.content.bytes.find('\0') == std::string::npos,
            "a Content holding a zero byte was returned cut");
    Require(content == ExpectedContent(row), "a Content was not returned whole");
    Require(left.count(row.rowId) == 0, "a row returned is still in the table");
    returned.insert(row.rowId);
  }
  for (const Row& row : layout.rows) {
    if (left.count(row.rowId) != 0) continue;
    Require(returned.count(row.rowId) != 0, "a row was deleted that was not returned");
  }
  return 0;
}
