// How one pass of the poller grows with the number of watched types: 10 to 10000 types, the queue
// empty (BM_PassEmpty) and behind 100000 rows of a type nobody watches (BM_PassBehindRows), in a
// table the module made. A pass that costs what it finds costs the same at every count: one
// connection and one query when nothing of a watched type is queued. Google Benchmark fits the
// order of the pass's time in the number of types (Complexity()); its target is O(1).
//
// Each iteration is one pass of the module's own pass code (CAuditPoller::RunPasses), run on the
// benchmark's thread, so that the thread's CPU time, from which the fit chooses its order, is the
// pass's: the pace fetches with the module's store and ends the poller at the pass's closing
// pause. The watched types are set through the watcher's registration (AddLogType).
#include <benchmark/benchmark.h>

#include <string>

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller.h"
#include "tests/support/queue_file.h"
#include "tests/support/scripted_pace.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace {

constexpr int kOtherRows = 100000;

// The watcher, fresh, with `count` distinct types.
qorlog::CLogTypeWatcher& WatchTypes(int count) {
  qorlog::CLogTypeWatcher::DestroyInstance();
  qorlog::CLogTypeWatcher* watcher = qorlog::CLogTypeWatcher::Instance();
  for (int i = 0; i < count; ++i) {
    watcher->AddLogType(testsupport::W("Pass.Type-" + std::to_string(i)).c_str());
  }
  return *watcher;
}

void RunPass(benchmark::State& state, int otherRows) {
  const int types = static_cast<int>(state.range(0));
  testsupport::TempDir dir;
  testsupport::ScriptedPace pace;  // the module's fetch, on a store of its own
  // No record is queued for a watched type: the pass's closing pause ends the poller.
  pace.pause = [](uint32_t milliseconds, const platform::StopToken&) {
    return milliseconds != qorlog::kPauseAfterType;
  };
  if (pace.store.EnsureReady() != 1) {
    state.SkipWithError("the queue could not be made");
    return;
  }
  if (otherRows > 0) {
    testsupport::QueueFile queue(dir.DatabasePath());
    queue.InsertOtherRows(otherRows);
  }
  qorlog::CLogTypeWatcher& watcher = WatchTypes(types);
  qorlog::CAuditPoller poller;
  for (auto _ : state) poller.RunPasses(watcher, pace);
  qorlog::CLogTypeWatcher::DestroyInstance();
  state.SetComplexityN(types);
  state.counters["types"] = types;
}

void BM_PassEmpty(benchmark::State& state) { RunPass(state, 0); }
BENCHMARK(BM_PassEmpty)
    ->ArgName("types")
    ->RangeMultiplier(10)
    ->Range(10, 10000)
    ->MinTime(0.2)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

void BM_PassBehindRows(benchmark::State& state) { RunPass(state, kOtherRows); }
BENCHMARK(BM_PassBehindRows)
    ->ArgName("types")
    ->RangeMultiplier(10)
    ->Range(10, 10000)
    ->MinTime(0.2)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
