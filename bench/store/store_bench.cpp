// The store's fetch of 50 rows against the floor of its promise (bench/support/row_floor.h: one
// connection, and per row one `begin immediate`, one delete `returning` the Content, one commit)
// and against the one-transaction batch (one connection, one transaction for the 50 rows), which
// the promise rules out (a crash would lose the whole batch) but which shows what a commit per
// row costs; and the cost of the store's select as the table fills with rows of other types.
//
// The three fetches run in rounds (BM_FetchRounds): each round queues 50 rows before each fetch
// (not timed) and times the three one after the other, the order turning from round to round, so
// that the disk's and the machine's moods hit all three alike. The figures are the medians of the
// per-round ratios, with their spread: the quartiles of the store's ratio to the floor, as a
// share of its median. QOR_STORE_ROUNDS sets the number of rounds (40 by default).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/bench_queue.h"
#include "bench/support/interleaved.h"
#include "bench/support/row_floor.h"
#include "platform/kernel.h"
#include "sqlite/sqlite_db.h"
#include "store/audit_translate_db.h"

namespace {

using platform::WideString;
using storebench::BenchQueue;

constexpr int kBatch = 50;
constexpr char kType[] = "bench";

WideString Widen(const char* text) {
  WideString wide(static_cast<size_t>(platform::AnsiToWide(text, -1, nullptr, 0)), 0);
  platform::AnsiToWide(text, -1, &wide[0], static_cast<int>(wide.size()));
  wide.pop_back();
  return wide;
}

sqlite3* Open(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_busy_timeout(db, 60000);
  return db;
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

int Rounds() {
  const char* value = std::getenv("QOR_STORE_ROUNDS");
  const int rounds = value != nullptr ? std::atoi(value) : 40;
  return rounds > 0 ? rounds : 40;
}

// The value at `share` (0 to 1) of `values` (reordered), by the nearest rank.
double Quantile(std::vector<double>& values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void BM_FetchRounds(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchQueue queue;
  queue.Insert("other", 200);
  qorlog::CAuditTranslateDb store{};
  const WideString type = Widen(kType);
  std::vector<WideString> contents;
  // The three fetches of a round: 0 the store, 1 the floor, 2 the one-transaction batch.
  auto fetch = [&](int which) {
    queue.Insert(kType, kBatch);
    const auto start = Clock::now();
    if (which == 0) {
      store.FetchByType(type.c_str(), contents);
    } else if (which == 1) {
      bench::FloorFetch(queue.File(), kType, kBatch, contents);
    } else {
      BatchedFetch(queue.File(), contents);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (contents.size() != kBatch) state.SkipWithError("short batch");
    return ms;
  };
  std::vector<double> storeMs;
  std::vector<double> floorMs;
  std::vector<double> batchMs;
  std::vector<double> floorRatios;
  std::vector<double> batchRatios;
  int round = 0;
  for (auto _ : state) {
    double ms[3];
    for (int k = 0; k < 3; ++k) {
      const int which = (round + k) % 3;
      ms[which] = fetch(which);
    }
    ++round;
    storeMs.push_back(ms[0]);
    floorMs.push_back(ms[1]);
    batchMs.push_back(ms[2]);
    if (ms[1] > 0) floorRatios.push_back(ms[0] / ms[1]);
    if (ms[2] > 0) batchRatios.push_back(ms[0] / ms[2]);
    state.SetIterationTime(ms[0] * 1e-3);
  }
  if (queue.Count() != 200) state.SkipWithError("rows left behind");
  const double ratio = bench::Median(floorRatios);
  state.counters["rounds"] = round;
  state.counters["store_ms"] = bench::Median(storeMs);
  state.counters["floor_ms"] = bench::Median(floorMs);
  state.counters["floor_row_ms"] = state.counters["floor_ms"] / kBatch;
  state.counters["batch_ms"] = bench::Median(batchMs);
  state.counters["ratio"] = ratio;
  state.counters["ratio_q1"] = Quantile(floorRatios, 0.25);
  state.counters["ratio_q3"] = Quantile(floorRatios, 0.75);
  state.counters["ratio_spread_percent"] =
      ratio > 0 ? 100 * (Quantile(floorRatios, 0.75) - Quantile(floorRatios, 0.25)) / ratio : 0;
  state.counters["batch_ratio"] = bench::Median(batchRatios);
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_FetchRounds)->Iterations(Rounds())->UseManualTime()->Unit(benchmark::kMillisecond);

// The store's select and read of one type's 50 rows among `range(0)` rows of other types.
void BM_SelectAmongOthers(benchmark::State& state) {
  BenchQueue queue;
  queue.Insert("other", static_cast<int>(state.range(0)));
  queue.Insert(kType, kBatch);
  for (auto _ : state) {
    qorlog::CSqliteDB db;
    db.OpenDatabase(queue.File().c_str());
    qorlog::CSqliteQuery query = db.RunQuery("select * from auditTranslate where Type='bench'");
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
