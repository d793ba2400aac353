// Unload: the time the export takes to return, in each state of the poller, through the built
// module loaded as the host loads it (a fresh load per measurement, one queued row of type "t"):
//   - pausing: the poller has delivered the row and sleeps its 1000 ms pause; bound 50 ms;
//   - fetching: another connection holds the queue database's write lock, so the poller's first
//     fetch waits in SQLite's busy handler (5 ms steps, up to 60000 ms); bound 50 ms as well;
//   - scanning: a million rows of another type lie before the queued row in a table without an
//     index on Type (a writer's table; with the module's index the poller seeks its rows and
//     never scans), so the poller's query of the queued types scans the table for long; the stop
//     reaches the statement inside SQLite (its progress handler); bound 50 ms;
//   - delivering: the callback is slow (kSlowMs); Unload must wait for it, since it returns into
//     the module, and is bounded by what is left of it: the figure is against that remainder.
// The host's thread sleeps a moment before Unload so that the poller is surely in the state; the
// figure is the time of the Unload call alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "bench/support/bench_module.h"
#include "bench/support/bench_queue.h"
#include "platform/kernel.h"
#include "tests/support/lock_holder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSlowMs = 200;
constexpr int kOtherRows = 1000000;
constexpr double kBoundMs = 50;

std::atomic<bool> g_slow{false};
std::atomic<int> g_calls{0};
platform::Event* g_delivered = nullptr;
std::atomic<int64_t> g_callbackEnd{0};

int64_t NowNs() { return Clock::now().time_since_epoch().count(); }

int QOR_CALL OnRecord(const WCHAR*) {
  // Only the first call of a measurement is slow; a module that stayed loaded would hold the
  // handlers of earlier measurements too.
  if (g_calls.fetch_add(1) == 0) {
    g_delivered->Set();
    if (g_slow.load()) std::this_thread::sleep_for(std::chrono::milliseconds(kSlowMs));
    g_callbackEnd.store(NowNs());
  }
  return 0;
}

enum class State { Pausing, Fetching, Scanning, Delivering };

double MeasureOnce(State state, double* remainderMs) {
  storebench::BenchQueue queue;
  // Rows of another type, small ones, ahead of everything the measurement queues.
  if (state == State::Scanning) {
    queue.DropTypeIndex();
    queue.InsertOtherRows(kOtherRows);
  }
  queue.Insert("t", 1);
  std::optional<testsupport::LockHolder> locker;
  if (state == State::Fetching) locker.emplace(queue.File());
  platform::Event delivered;
  g_delivered = &delivered;
  g_calls = 0;
  g_slow = state == State::Delivering;

  bench::LoadedModule module;
  module.Load();
  bench::LoadedModule::Register("t", OnRecord);
  if (state != State::Fetching && state != State::Scanning) delivered.Wait(platform::kInfinite);
  std::this_thread::sleep_for(
      std::chrono::milliseconds(state == State::Delivering || state == State::Scanning ? 20 : 50));
  const auto start = Clock::now();
  module.Unload();
  const auto end = Clock::now();
  if (state == State::Delivering) {
    *remainderMs = (g_callbackEnd.load() - start.time_since_epoch().count()) * 1e-6;
  }
  // Held off by the lock, or stopped inside its scan, the poller must not have fetched the row.
  if ((state == State::Fetching || state == State::Scanning) && g_calls.load() != 0) {
    *remainderMs = -1;
  }
  locker.reset();
  module.Close();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void RunState(benchmark::State& bm, State state) {
  double worst = 0;
  double worstRatio = 0;
  for (auto _ : bm) {
    double remainder = 0;
    const double ms = MeasureOnce(state, &remainder);
    if (remainder < 0) {
      bm.SkipWithError("the fetch was not held off (by the lock, or inside its scan)");
      return;
    }
    bm.SetIterationTime(ms * 1e-3);
    const double limit = state == State::Delivering ? remainder : kBoundMs;
    if (ms > worst) worst = ms;
    if (limit > 0 && ms / limit > worstRatio) worstRatio = ms / limit;
  }
  bm.counters["worst_ms"] = worst;
  bm.counters["worst_ratio"] = worstRatio;
  // While delivering, the limit of each measurement is what was left of the callback.
  bm.counters["bound_ms"] = state == State::Delivering ? 0 : kBoundMs;
}

void BM_UnloadWhilePausing(benchmark::State& bm) { RunState(bm, State::Pausing); }
void BM_UnloadWhileFetching(benchmark::State& bm) { RunState(bm, State::Fetching); }
void BM_UnloadWhileScanning(benchmark::State& bm) { RunState(bm, State::Scanning); }
void BM_UnloadWhileDelivering(benchmark::State& bm) { RunState(bm, State::Delivering); }

BENCHMARK(BM_UnloadWhilePausing)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadWhileFetching)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadWhileScanning)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadWhileDelivering)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
