// One poller pass as the store sees it when many types are watched and the table is large: 1000
// watched types, each fetched once, over a million queued rows of a type nobody watches, with 50
// rows of one watched type to deliver. The pass's time is what a core spends per pass. Run on a
// table the module created (with its index on Type) and, for a few types, on a table a writer
// made without the index, where every fetch scans the table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "store/audit_translate_db.h"
#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::WideString;

constexpr int kOtherRows = 1000000;
constexpr int kBatch = 50;

WideString Widen(const std::string& text) { return WideString(text.begin(), text.end()); }

// `types` watched types over kOtherRows rows of another type; the first type gets 50 rows
// before each pass. `moduleMade`: the store creates the table, else a writer does.
void RunPass(benchmark::State& state, int types, bool moduleMade) {
  testsupport::TempDir dir;
  qorlog::CAuditTranslateDb store{};
  testsupport::QueueFile queue(dir.DatabasePath());
  if (moduleMade) {
    store.EnsureReady();
  } else {
    queue.CreateTable();
  }
  queue.InsertOtherRows(kOtherRows);
  std::vector<WideString> watched;
  for (int i = 0; i < types; ++i) watched.push_back(Widen("type" + std::to_string(i)));
  std::vector<WideString> contents;
  for (auto _ : state) {
    state.PauseTiming();
    queue.InsertAll(testsupport::RowsOf("type0", "g", kBatch));
    queue.Close();
    state.ResumeTiming();
    size_t delivered = 0;
    for (const WideString& type : watched) {
      store.FetchByType(type.c_str(), contents);
      delivered += contents.size();
    }
    if (delivered != kBatch) state.SkipWithError("the batch was not delivered");
  }
  state.counters["types"] = types;
}

void BM_PassOver1000TypesAmongMillionRows(benchmark::State& state) {
  RunPass(state, 1000, true);
}
BENCHMARK(BM_PassOver1000TypesAmongMillionRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A writer's table has no index: each watched type costs one scan of the table a pass.
void BM_PassOver10TypesAmongMillionRowsWriterTable(benchmark::State& state) {
  RunPass(state, 10, false);
}
BENCHMARK(BM_PassOver10TypesAmongMillionRowsWriterTable)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
