// How Load grows with the handlers registered before it: N handlers of N distinct types, N from
// 10 to 100000, then Load (the shell's StartModule, in-process), which watches every registered
// handler's type again. Load at its floor copies each type once and watches each in constant
// time, so it is O(N): Google Benchmark fits the order of Load's time in N (Complexity()), from
// the host thread's CPU time. Unload (StopModule) follows each Load, not timed.
//
// The registry is the process's one singleton and only grows, so the counts run in ascending
// order and each tops the registry up to its N. The poller thread that Load starts fetches
// nothing (the pace's fetch does nothing) and pauses until Unload stops it.
#include <benchmark/benchmark.h>

#include <string>

#include "auditqueue/log_type_watcher.h"
#include "bench/support/growth.h"
#include "platform/kernel.h"
#include "shell/entry_handlers.h"
#include "shell/module_life.h"
#include "tests/support/scripted_pace.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide.h"

namespace {

int QOR_CALL Ignore(const WCHAR*) { return 0; }

// The handlers registered so far: the registry's, since this program registers no others.
size_t g_registered = 0;

// Tops the registry up to `count` handlers, each of a type of its own. The watched types are
// dropped every 1000 registrations, so that setting up is not what a growing watcher costs.
void RegisterUpTo(size_t count) {
  for (; g_registered < count; ++g_registered) {
    if (g_registered % 1000 == 0) qorlog::CLogTypeWatcher::DestroyInstance();
    const std::string type = "HookPlatform.Load.Type-" + std::to_string(g_registered);
    OnRegHookLog(testsupport::W(type).c_str(), Ignore);
  }
  qorlog::CLogTypeWatcher::DestroyInstance();
}

void BM_LoadGrowth(benchmark::State& state) {
  const size_t handlers = static_cast<size_t>(state.range(0));
  testsupport::TempDir dir;
  RegisterUpTo(handlers);
  if (g_registered != handlers) {
    state.SkipWithError("the handler counts must run in ascending order");
    return;
  }
  testsupport::ScriptedPace pace;
  pace.fetch = [](const platform::WideString&, qorlog::CAuditRecordSink&,
                  const platform::StopToken&) { return true; };
  for (auto _ : state) {
    qorlog::shell::StartModule(pace);
    state.PauseTiming();
    qorlog::shell::StopModule();
    state.ResumeTiming();
  }
  state.SetComplexityN(static_cast<int64_t>(handlers));
  state.counters["handlers"] = static_cast<double>(handlers);
}
BENCHMARK(BM_LoadGrowth)
    ->ArgName("handlers")
    ->Apply(bench::OverDecades<10, 100000>)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
