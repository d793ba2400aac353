// Stored delivery: the time from a row's insertion into the queue table to its callback, with
// the poller's real thread, fetch and store, and its pauses through a pace of its own
// (ScriptedPace): each pause is counted at its full length on a virtual clock and then ends at
// once, except the end-of-pass pause of an idle pass, during which the row is inserted.
//
// A row inserted as an idle pass's pause begins waits that whole pause (10000 ms) and then the
// next pass's work: that is the worst case with one watched type, and the design sets it. The
// figure is that worst case against the pause alone: (10000 ms + work) / 10000 ms, the work
// (insertion, fetch of the row with its deletion, delivery) measured in real time. One row, one
// watched type, one handler; the store's batch figure is in bench/store.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "auditqueue/poller.h"
#include "bench/support/bench_queue.h"
#include "shell/entry_handlers.h"
#include "tests/support/record_text.h"
#include "tests/support/scripted_pace.h"
#include "tests/support/wide.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the poller thread and the benchmark share; guarded by `lock`.
struct Rendezvous {
  std::mutex lock;
  std::condition_variable changed;
  bool inIdlePause = false;  // the poller waits in an idle pass's pause
  bool go = false;           // the row is in: end the pause
  bool stop = false;
  bool delivered = false;
  Clock::time_point deliveredAt;
  double virtualMs = 0;  // pause time counted since the last go
  double virtualMsAtDelivery = 0;
};
Rendezvous g_meet;

// The pace's pause: true when the poller is to end.
bool Pause(qorlog::PauseKind kind, const platform::StopToken&) {
  const uint32_t milliseconds = qorlog::PauseLengthMs(kind);
  std::unique_lock<std::mutex> hold(g_meet.lock);
  if (kind != qorlog::PauseKind::AfterIdlePass) {
    g_meet.virtualMs += milliseconds;
    return g_meet.stop;
  }
  g_meet.inIdlePause = true;
  g_meet.changed.notify_all();
  g_meet.changed.wait(hold, [] { return g_meet.go || g_meet.stop; });
  g_meet.go = false;
  g_meet.inIdlePause = false;
  g_meet.virtualMs = milliseconds;
  return g_meet.stop;
}

int QOR_CALL OnRecord(const WCHAR*) {
  std::lock_guard<std::mutex> hold(g_meet.lock);
  g_meet.delivered = true;
  g_meet.deliveredAt = Clock::now();
  g_meet.virtualMsAtDelivery = g_meet.virtualMs;
  g_meet.changed.notify_all();
  return 0;
}

void BM_StoredDeliveryWorstCase(benchmark::State& state) {
  storebench::BenchQueue queue;  // the rows' Type item is "t"
  OnRegHookLog(testsupport::W("t").c_str(), OnRecord);
  testsupport::ScriptedPace pace;  // the module's fetch on a store of its own
  pace.pause = Pause;
  qorlog::StartPoller(pace);
  double worstWorkMs = 0;
  double pauseMs = 0;
  for (auto _ : state) {
    std::unique_lock<std::mutex> hold(g_meet.lock);
    g_meet.changed.wait(hold, [] { return g_meet.inIdlePause; });
    g_meet.delivered = false;
    hold.unlock();
    const auto inserted = Clock::now();
    queue.Insert("t", 1);
    hold.lock();
    g_meet.go = true;
    g_meet.changed.notify_all();
    g_meet.changed.wait(hold, [] { return g_meet.delivered; });
    const double workMs =
        std::chrono::duration<double, std::milli>(g_meet.deliveredAt - inserted).count();
    pauseMs = g_meet.virtualMsAtDelivery;
    state.SetIterationTime((pauseMs + workMs) * 1e-3);
    if (workMs > worstWorkMs) worstWorkMs = workMs;
  }
  {
    std::lock_guard<std::mutex> hold(g_meet.lock);
    g_meet.stop = true;
    g_meet.changed.notify_all();
  }
  qorlog::StopPoller();
  state.counters["pause_ms"] = pauseMs;
  state.counters["worst_work_ms"] = worstWorkMs;
  state.counters["worst_ratio"] =
      (pauseMs + worstWorkMs) / qorlog::PauseLengthMs(qorlog::PauseKind::AfterIdlePass);
}
BENCHMARK(BM_StoredDeliveryWorstCase)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
