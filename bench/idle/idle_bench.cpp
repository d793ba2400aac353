// Idle cost: the process CPU time that the loaded module uses over a window (60 s by default;
// QOR_IDLE_SECONDS sets another) with 100 watched types and an empty queue. The 100 handlers are
// registered from within Load, as the route is offered (QorSE_SetRouteObserver), so every pass
// of the poller, the first included, fetches all 100 types. The host's thread only waits.
//
// The limit the design sets: a pass fetches every watched type once and then pauses 10000 ms, so
// the window holds 1 + floor(window / (10000 ms + pass)) passes, each costing what 100 empty
// fetches of the store cost. That pass cost is measured in the same run, before the window and
// after it, on the store in-process over the same database. The figure is the module's CPU time
// against passes x pass cost; the CPU share of one core is given beside it.
//
// The window opens when Load has returned: Load, its 100 registrations (each with its debug
// lines) and the start of the poller's thread are behind it, so the window holds what the limit
// counts, the passes. Load starts the thread last, so the first pass's fetches fall in the
// window. Load's own CPU time is given beside the figure (load_cpu_ms), outside the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "auditqueue/audit_translate_db.h"
#include "bench/support/bench_module.h"
#include "bench/support/bench_queue.h"
#include "tests/support/record_text.h"
#include "tests/support/wide.h"
#include "bench/support/interleaved.h"
#include "hostkit/process_times.h"
#include "platform/kernel.h"
#include "standins/provider/provider_control.h"

namespace {

constexpr int kTypes = 100;

int QOR_CALL Ignore(const WCHAR*) { return 0; }

std::string TypeName(int index) { return "Idle.Type-" + std::to_string(index); }

void QOR_CALL RegisterAll(const char*, void*) {
  for (int i = 0; i < kTypes; ++i) bench::LoadedModule::Register(TypeName(i), Ignore);
}

double WindowSeconds() {
  const char* value = std::getenv("QOR_IDLE_SECONDS");
  const double seconds = value != nullptr ? std::atof(value) : 60.0;
  return seconds > 0 ? seconds : 60.0;
}

// Adds CPU seconds of one pass's work to `samples`: 100 empty fetches on the store, in-process,
// 9 rounds after one that is left out (cold). They run on a thread of their own, as the poller's
// do: a thread other than the process's first allocates from a heap arena of its own, which costs
// it more than the first thread's (about 5 % here), and the passes pay that too.
void AddPassCpuSamples(std::vector<double>& samples) {
  std::thread worker([&samples] {
    try {
      CAuditTranslateDb store{};
      std::vector<platform::WideString> types;
      for (int i = 0; i < kTypes; ++i) types.push_back(testsupport::W(TypeName(i)));
      std::vector<platform::WideString> contents;
      for (int round = 0; round < 10; ++round) {
        const double start = platform::ProcessCpuSeconds();
        for (const platform::WideString& type : types) store.FetchByType(type.c_str(), contents);
        if (round > 0) samples.push_back(platform::ProcessCpuSeconds() - start);
      }
    } catch (...) {
      // Out of memory: the samples stay short, and no samples make the figure infinite.
    }
  });
  worker.join();
}

void BM_IdleCpu(benchmark::State& state) {
  const double window = WindowSeconds();
  double used = 0;
  double passCpu = 0;
  double passes = 0;
  double loadCpu = 0;
  for (auto _ : state) {
    storebench::BenchQueue queue;  // the table, empty
    // The pass cost is sampled before the window and after it, and the median of both taken, so
    // that neither a quiet nor a busy moment of a shared machine sets it alone. The first rounds
    // before the window also take the process's first opening of SQLite out of both halves.
    std::vector<double> samples;
    AddPassCpuSamples(samples);
    {
      bench::LoadedModule module;
      QorSE_SetRouteObserver(RegisterAll, nullptr);
      platform::Event never;
      const double beforeLoad = platform::ProcessCpuSeconds();
      module.Load();
      const double start = platform::ProcessCpuSeconds();
      loadCpu = start - beforeLoad;
      never.Wait(static_cast<uint32_t>(window * 1000));
      used = platform::ProcessCpuSeconds() - start;
      module.Unload();
      module.Close();
    }
    AddPassCpuSamples(samples);
    passCpu = bench::Median(samples);
    passes = 1 + std::floor(window / (10.0 + passCpu));
    state.SetIterationTime(used);
  }
  state.counters["window_s"] = window;
  state.counters["cpu_ms"] = used * 1e3;
  state.counters["core_percent"] = 100 * used / window;
  state.counters["passes"] = passes;
  state.counters["pass_cpu_ms"] = passCpu * 1e3;
  state.counters["ratio"] = used / (passes * passCpu);
  state.counters["load_cpu_ms"] = loadCpu * 1e3;
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
