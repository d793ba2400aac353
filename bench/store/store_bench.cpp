// The store's fetch of 50 rows against the same work written directly on SQLite's C API, against
// the fastest sound batch (one connection, one transaction), and the cost of its select as the
// table fills with rows of other types. Compare the three fetch figures of one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "auditqueue/audit_translate_db.h"
#include "bench/support/bench_queue.h"
#include "platform/kernel.h"
#include "sqlite/sqlite_db.h"

namespace {

using platform::WideString;
using storebench::BenchQueue;

constexpr int kBatch = 50;
constexpr char kType[] = "bench";

WideString Widen(const char* text) {
  WideString wide(static_cast<size_t>(platform::MultiByteToWideChar(text, -1, nullptr, 0)), 0);
  platform::MultiByteToWideChar(text, -1, &wide[0], static_cast<int>(wide.size()));
  wide.pop_back();
  return wide;
}

sqlite3* Open(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_busy_timeout(db, 60000);
  return db;
}

// The store's sequence on the C API: open, select, close; then open, delete, close per row.
void DirectFetch(const std::string& file, std::vector<WideString>& contents) {
  contents.clear();
  std::vector<std::string> guids;
  sqlite3* db = Open(file);
  char* select = sqlite3_mprintf("select * from auditTranslate where Type='%q'", kType);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare(db, select, -1, &statement, nullptr);
  sqlite3_free(select);
  while (contents.size() < kBatch && sqlite3_step(statement) == SQLITE_ROW) {
    contents.push_back(Widen(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2))));
    guids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  for (const std::string& guid : guids) {
    sqlite3* deleter = Open(file);
    char* sql = sqlite3_mprintf("delete from auditTranslate where Guid='%q'", guid.c_str());
    sqlite3_exec(deleter, sql, nullptr, nullptr, nullptr);
    sqlite3_free(sql);
    sqlite3_close(deleter);
  }
}

// The same batch done the fastest sound way: one connection, one write transaction, bound
// parameters, one prepared delete.
void BatchedFetch(const std::string& file, std::vector<WideString>& contents) {
  contents.clear();
  sqlite3* db = Open(file);
  sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "select Guid, Content from auditTranslate where Type=?", -1, &select,
                     nullptr);
  sqlite3_bind_text(select, 1, kType, -1, SQLITE_STATIC);
  sqlite3_stmt* remove = nullptr;
  sqlite3_prepare_v2(db, "delete from auditTranslate where Guid=?", -1, &remove, nullptr);
  std::vector<std::string> guids;
  while (contents.size() < kBatch && sqlite3_step(select) == SQLITE_ROW) {
    guids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    contents.push_back(Widen(reinterpret_cast<const char*>(sqlite3_column_text(select, 1))));
  }
  sqlite3_finalize(select);
  for (const std::string& guid : guids) {
    sqlite3_bind_text(remove, 1, guid.c_str(), static_cast<int>(guid.size()), SQLITE_STATIC);
    sqlite3_step(remove);
    sqlite3_reset(remove);
  }
  sqlite3_finalize(remove);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

template <typename Fetch>
void RunFetch(benchmark::State& state, Fetch fetch) {
  BenchQueue queue;
  queue.Insert("other", 200);
  std::vector<WideString> contents;
  for (auto _ : state) {
    state.PauseTiming();
    queue.Insert(kType, kBatch);
    state.ResumeTiming();
    fetch(queue.File(), contents);
    if (contents.size() != kBatch) state.SkipWithError("short batch");
  }
  if (queue.Count() != 200) state.SkipWithError("rows left behind");
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_StoreFetch50(benchmark::State& state) {
  CAuditTranslateDb store{};
  const WideString type = Widen(kType);
  RunFetch(state, [&](const std::string&, std::vector<WideString>& contents) {
    store.FetchByType(type.c_str(), contents);
  });
}
BENCHMARK(BM_StoreFetch50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectApiFetch50(benchmark::State& state) { RunFetch(state, DirectFetch); }
BENCHMARK(BM_DirectApiFetch50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneTransactionFetch50(benchmark::State& state) { RunFetch(state, BatchedFetch); }
BENCHMARK(BM_OneTransactionFetch50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store's select and read of one type's 50 rows among `range(0)` rows of other types.
void BM_SelectAmongOthers(benchmark::State& state) {
  BenchQueue queue;
  queue.Insert("other", static_cast<int>(state.range(0)));
  queue.Insert(kType, kBatch);
  for (auto _ : state) {
    CSqliteDB db;
    db.OpenDatabase(queue.File().c_str());
    CSqliteQuery query = db.RunQuery("select * from auditTranslate where Type='bench'");
    int rows = 0;
    for (; !query.IsAtEnd() && rows < kBatch; ++rows) {
      benchmark::DoNotOptimize(query.ColumnText("Content"));
      benchmark::DoNotOptimize(query.ColumnText("Guid"));
      query.Advance();
    }
    if (rows != kBatch) state.SkipWithError("short batch");
  }
}
BENCHMARK(BM_SelectAmongOthers)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
