// How one pass of the poller grows with the number of watched types: 10 to 10000 types, the queue
// empty (BM_PassEmpty) and behind 100000 rows of a type nobody watches (BM_PassBehindRows), in a
// table the module made. A pass that costs what it finds costs the same at every count: one
// connection and one query when nothing of a watched type is queued. Google Benchmark fits the
// order of the pass's time in the number of types (Complexity()); its target is O(1).
//
// Each iteration times the second pass of the module's own pass code (RunPassesForTests), run on
// the benchmark's thread, so that the thread's CPU time, from which the fit chooses its order, is
// the pass's; the first pass, untimed, makes the poller's copy of the watched types, which its
// later passes keep (the poller's ending, which frees it, is not timed either). Its pace hands
// every question of a pass to the module's own pace (StorePace(), the module's one store) and ends
// the poller at the second pass's closing pause. The module's store keeps the first queue path it
// forms, so both families share one queue folder, the rows of the second added after the first has
// run. The watched types are set through the watcher's registration (AddLogType).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "auditqueue/log_type_watcher.h"
#include "auditqueue/poller.h"
#include "auditqueue/poller_pace.h"
#include "bench/support/growth.h"
#include "store/audit_translate_db.h"
#include "tests/support/queue_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace {

constexpr int kOtherRows = 100000;

// The module's pace but for the pause: no record is queued for a watched type, so each pass ends
// at its closing pause; the first of them starts the timing, the second ends the poller.
class OnePass final : public qorlog::PollerPace {
 public:
  explicit OnePass(benchmark::State& state) : state_(state) {}
  void Rewind() { closings_ = 0; }
  bool FindQueued(const std::vector<platform::WideString>& watched, std::vector<size_t>& queued,
                  const platform::StopToken& stop) override {
    return qorlog::StorePace().FindQueued(watched, queued, stop);
  }
  bool Fetch(const platform::WideString& type, qorlog::CAuditRecordSink& sink,
             const platform::StopToken& stop) override {
    return qorlog::StorePace().Fetch(type, sink, stop);
  }
  bool Pause(qorlog::PauseKind kind, const platform::StopToken&) override {
    if (kind == qorlog::PauseKind::AfterType) return false;
    // The timing holds the second pass alone, not the poller's ending (its copy freed).
    if (++closings_ > 1) {
      state_.PauseTiming();
      return true;
    }
    state_.ResumeTiming();
    return false;
  }

 private:
  benchmark::State& state_;
  int closings_ = 0;
};

// The one queue folder of the process (see above), its table made by the module's store.
testsupport::TempDir& QueueDir() {
  static testsupport::TempDir dir;
  static const bool made = [] {
    qorlog::CAuditTranslateDb store{};
    return store.EnsureReady() == 1;
  }();
  (void)made;
  return dir;
}

// The watcher, fresh, with `count` distinct types.
std::shared_ptr<qorlog::CLogTypeWatcher> WatchTypes(int count) {
  qorlog::CLogTypeWatcher::DestroyInstance();
  std::shared_ptr<qorlog::CLogTypeWatcher> watcher = qorlog::CLogTypeWatcher::SharedInstance();
  for (int i = 0; i < count; ++i) {
    watcher->AddLogType(testsupport::W("Pass.Type-" + std::to_string(i)).c_str());
  }
  return watcher;
}

void RunPass(benchmark::State& state, int otherRows) {
  const int types = static_cast<int>(state.range(0));
  testsupport::QueueFile queue(QueueDir().DatabasePath());
  if (queue.Count("Type='other'") < otherRows) queue.InsertOtherRows(otherRows);
  queue.Close();
  OnePass pace(state);
  const std::shared_ptr<qorlog::CLogTypeWatcher> watcher = WatchTypes(types);
  platform::StopToken stop;
  for (auto _ : state) {
    state.PauseTiming();
    pace.Rewind();
    qorlog::RunPassesForTests(watcher, pace, stop);
    state.ResumeTiming();
  }
  qorlog::CLogTypeWatcher::DestroyInstance();
  state.SetComplexityN(types);
  state.counters["types"] = types;
}

void BM_PassEmpty(benchmark::State& state) { RunPass(state, 0); }
BENCHMARK(BM_PassEmpty)
    ->ArgName("types")
    ->Apply(bench::OverDecades<10, 10000>)
    ->Unit(benchmark::kMicrosecond);

void BM_PassBehindRows(benchmark::State& state) { RunPass(state, kOtherRows); }
BENCHMARK(BM_PassBehindRows)
    ->ArgName("types")
    ->Apply(bench::OverDecades<10, 10000>)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
