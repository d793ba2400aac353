#include "store/store_queued.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/debug_line.h"
#include "sqlite/sqlite_db.h"
#include "sqlite/sqlite_exception.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_stop.h"
#include "store/store_fetch.h"
#include "store/store_report.h"
#include "store/store_sql.h"
#include "store/store_table.h"
#include "store/store_take.h"
#include "store/store_text.h"

namespace qorlog {

namespace storequeued {
namespace {

using platform::WideString;

constexpr char kNoTypeIndex[] = QOR_QUEUE_TABLE
    ": the table has no index on Type in binary collation (an index in another collation, such "
    "as NOCASE, does not serve the exact compare of types): each pass scans the whole table once "
    "to learn which watched types have rows, and each fetch of such a type scans it again";
// Up to this many distinct values queued, each watched type is compared with each; beyond, the
// values are looked up in a set.
constexpr size_t kCompareEach = 8;

// Marks the watched types among `found` in `queued`, ascending.
void Mark(const std::vector<WideString>& watched, const std::vector<WideString>& found,
          std::vector<size_t>& queued) {
  if (found.empty()) return;
  if (found.size() <= kCompareEach) {
    for (size_t i = 0; i < watched.size(); ++i) {
      for (const WideString& value : found) {
        if (watched[i] == value) {
          queued.push_back(i);
          break;
        }
      }
    }
    return;
  }
  const std::unordered_set<WideString> values(found.begin(), found.end());
  for (size_t i = 0; i < watched.size(); ++i) {
    if (values.count(watched[i]) != 0) queued.push_back(i);
  }
}

// True when `value` is the text of one of the watched types.
bool IsWatched(const std::vector<WideString>& watched, const WideString& value) {
  return std::find(watched.begin(), watched.end(), value) != watched.end();
}

}  // namespace

bool Find(CAuditTranslateDb& store, const SqliteBusyPolicy& policy, const platform::StopToken* stop,
          const std::vector<WideString>& watched, std::vector<size_t>& queued) {
  CSqliteDB db(policy, stop);
  std::vector<WideString> found;
  // One value of Type read: a text is kept, another kind holding a watched type's text is said.
  auto take = [&](const CSqliteStatement& types) {
    const char* storage = types.ColumnText(1);
    const char* text = types.ColumnText(0);
    if (text == nullptr) return;
    const std::string ansi(text, static_cast<size_t>(types.ColumnBytes(0)));
    WideString wide;
    if (ansi.find('\0') != std::string::npos || !storetext::ToWide(ansi.c_str(), wide)) return;
    if (storage != nullptr && std::strcmp(storage, "text") == 0) {
      found.push_back(std::move(wide));
    } else if (IsWatched(watched, wide)) {
      // Never taken: types compare as texts. Said once.
      const uint64_t key = storereport::Hash(storereport::Hash(storereport::kHashSeed, "t", 1),
                                             ansi.data(), ansi.size());
      if (storereport::FirstReport(store, key)) {
        platform::DebugLineA(platform::kWholeLine, storefetch::kTypeNotText, ansi.c_str());
      }
    }
  };
  try {
    storefetch::Open(db, store);
    const storetable::Shape shape = storetable::ReadShape(db, store);
    if (!shape.present) {
      store.tableCheckDue = true;  // made again by the next fetch
      return true;
    }
    if (!shape.typeIndex && !store.typeIndexReported) {
      store.typeIndexReported = true;
      platform::DebugLineA(platform::kWholeLine, kNoTypeIndex);
    }
    if (shape.typeIndex) {
      // From one value to the next, a seek each, from below every value there can be.
      CSqliteStatement next(db, storesql::kNextType);
      next.BindInt64(1, INT64_MIN);
      while (next.Step()) {
        // The copy before the text, which may convert the value read.
        CSqliteValue value = next.ColumnValue(0);
        take(next);
        next.Reset();
        next.BindValue(1, value);
      }
    } else {
      CSqliteStatement types(db, storesql::kTypesByScan);
      while (types.Step()) take(types);
    }
  } catch (const CSqliteException& failure) {
    storetable::Forget(store);
    if (StopRequested(stop)) return true;
    store.fetchFailed = true;
    storereport::ReportTable(failure);
    return false;
  }
  Mark(watched, found, queued);
  return true;
}

}  // namespace storequeued

}  // namespace qorlog
