// How fast a backlog drains, and how long its rows wait: T watched types, each with a backlog of
// 200 rows in a real queue database, fetched and delivered by the real poller thread and store,
// the pauses through a pace of its own (ScriptedPace): each pause is counted at its full length on
// a virtual clock and then ends at once. A delivery's time is the virtual pause time plus the real
// time since the start, so the figures are what the pauses and the work make of them together.
//
// The design's lines: a pass takes up to 50 rows of each type, pauses 1000 ms after each type
// that had rows and 5000 ms at the end, and each row costs at least the floor of a stored record
// (bench/support/row_floor.h), measured on the same queue file just before the drain: f per
// row. So a pass of T types with records lasts P = 5 s + T x (1 s + 50 f), a type drains 50 rows
// every P, and the k-th row (from 1) of the j-th type (from 0) of a backlog reaches its handler
// after floor((k - 1) / 50) x P + j x (1 s + 50 f) + ((k - 1) mod 50 + 1) x f. The run ends at
// the first pass that finds nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "auditqueue/poller.h"
#include "bench/support/bench_queue.h"
#include "bench/support/interleaved.h"
#include "bench/support/row_floor.h"
#include "shell/entry_handlers.h"
#include "tests/support/record_text.h"
#include "tests/support/scripted_pace.h"
#include "tests/support/wide.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMaxTypes = 8;
constexpr int kBacklog = 200;
constexpr int kRowsPerFetch = 50;

// What the poller thread and the benchmark share; guarded by `lock`.
struct Drain {
  std::mutex lock;
  std::condition_variable changed;
  Clock::time_point start;
  double virtualMs = 0;
  bool idle = false;  // the poller has begun the pause of a pass that found nothing
  bool stop = false;
  double idleAtS = 0;
  std::vector<double> deliveredS[kMaxTypes];  // seconds from the start, per delivery
};
Drain g_drain;

double NowS() {  // with `lock` held
  return g_drain.virtualMs / 1000 +
         std::chrono::duration<double>(Clock::now() - g_drain.start).count();
}

// The pace's pause: true when the poller is to end.
bool Pause(qorlog::PauseKind kind, const platform::StopToken&) {
  const uint32_t milliseconds = qorlog::PauseLengthMs(kind);
  std::unique_lock<std::mutex> hold(g_drain.lock);
  if (kind == qorlog::PauseKind::AfterIdlePass && !g_drain.idle) {
    g_drain.idle = true;
    g_drain.idleAtS = NowS();
    g_drain.changed.notify_all();
  }
  if (g_drain.idle) {
    g_drain.changed.wait(hold, [] { return g_drain.stop; });
    return true;
  }
  g_drain.virtualMs += milliseconds;
  return false;
}

template <int I>
int QOR_CALL OnRow(const WCHAR*) {
  std::lock_guard<std::mutex> hold(g_drain.lock);
  g_drain.deliveredS[I].push_back(NowS());
  return 0;
}
using Callback = int(QOR_CALL*)(const WCHAR*);
const Callback kCallbacks[kMaxTypes] = {OnRow<0>, OnRow<1>, OnRow<2>, OnRow<3>,
                                        OnRow<4>, OnRow<5>, OnRow<6>, OnRow<7>};

std::string TypeName(int index) { return "drain" + std::to_string(index); }

// The module's store keeps the path it was first given: one queue for the whole process, and
// every type watched from the start (the types without rows cost a fetch and no pause).
storebench::BenchQueue& Queue() {
  static storebench::BenchQueue queue;
  static const bool registered = [] {
    for (int i = 0; i < kMaxTypes; ++i)
      OnRegHookLog(testsupport::W(TypeName(i)).c_str(), kCallbacks[i]);
    return true;
  }();
  (void)registered;
  return queue;
}

// The pass of the design with `types` types with records, for a row floor of `rowS` seconds.
double DesignPassS(int types, double rowS) { return 5.0 + types * (1.0 + kRowsPerFetch * rowS); }

double DesignLatencyS(int row, int typeIndex, int types, double rowS) {
  return ((row - 1) / kRowsPerFetch) * DesignPassS(types, rowS) +
         typeIndex * (1.0 + kRowsPerFetch * rowS) + ((row - 1) % kRowsPerFetch + 1) * rowS;
}

// The floor of one stored record on `queue`'s file, in seconds: the median of 8 fetches of 50
// rows of a type nobody watches, each taken by bench::FloorFetch.
double RowFloorS(storebench::BenchQueue& queue) {
  std::vector<double> perRow;
  std::vector<platform::WideString> contents;
  for (int round = 0; round < 8; ++round) {
    queue.Insert("floor", kRowsPerFetch);
    const auto start = Clock::now();
    const size_t taken = bench::FloorFetch(queue.File(), "floor", kRowsPerFetch, contents);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (taken == kRowsPerFetch) perRow.push_back(s / kRowsPerFetch);
  }
  return bench::Median(perRow);
}

void BM_DrainBacklog(benchmark::State& state) {
  const int types = static_cast<int>(state.range(0));
  storebench::BenchQueue& queue = Queue();
  testsupport::ScriptedPace pace;  // the module's fetch on a store of its own
  pace.pause = Pause;
  double drainS = 0;
  double rowS = 0;
  for (auto _ : state) {
    rowS = RowFloorS(queue);
    for (int i = 0; i < types; ++i) queue.Insert(TypeName(i), kBacklog, TypeName(i));
    {
      std::lock_guard<std::mutex> hold(g_drain.lock);
      for (auto& times : g_drain.deliveredS) times.clear();
      g_drain.virtualMs = 0;
      g_drain.idle = false;
      g_drain.stop = false;
      g_drain.start = Clock::now();
    }
    qorlog::StartPoller(pace);
    {
      std::unique_lock<std::mutex> hold(g_drain.lock);
      g_drain.changed.wait(hold, [] { return g_drain.idle; });
      drainS = g_drain.idleAtS;
      g_drain.stop = true;
      g_drain.changed.notify_all();
    }
    qorlog::StopPoller();
    state.SetIterationTime(drainS);
  }

  std::lock_guard<std::mutex> hold(g_drain.lock);
  for (int i = 0; i < types; ++i) {
    if (static_cast<int>(g_drain.deliveredS[i].size()) != kBacklog) {
      state.SkipWithError("a type's backlog did not reach its handler whole");
      return;
    }
  }
  const double rate = kBacklog / drainS;
  const double designRate = kRowsPerFetch / DesignPassS(types, rowS);
  state.counters["types"] = types;
  state.counters["drain_s"] = drainS;
  state.counters["row_floor_ms"] = rowS * 1e3;
  state.counters["pauses_rate_per_type"] = kRowsPerFetch / (5.0 + types);
  state.counters["rate_per_type"] = rate;
  state.counters["design_rate_per_type"] = designRate;
  state.counters["rate_ratio"] = rate / designRate;
  // Latencies of chosen rows of the first and the last type, beside the design's.
  double worstExcessS = 0;
  for (int i = 0; i < types; ++i) {
    for (int row = 1; row <= kBacklog; ++row) {
      const double excess = g_drain.deliveredS[i][row - 1] - DesignLatencyS(row, i, types, rowS);
      if (excess > worstExcessS) worstExcessS = excess;
    }
  }
  state.counters["worst_excess_s"] = worstExcessS;
  for (int row : {1, 50, 51, 100, 101, 150, 151, 200}) {
    state.counters["first_row" + std::to_string(row) + "_s"] = g_drain.deliveredS[0][row - 1];
    state.counters["last_row" + std::to_string(row) + "_s"] =
        g_drain.deliveredS[types - 1][row - 1];
  }
}
BENCHMARK(BM_DrainBacklog)
    ->ArgName("types")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
