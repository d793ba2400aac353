// Idle cost: the process CPU time that the loaded module uses over a window (55 s by default;
// QOR_IDLE_SECONDS sets another) with 100 watched types and an empty queue. The 100 handlers are
// registered from within Load, as the route is offered (QorSE_SetRouteObserver), so every pass
// of the poller, the first included, fetches all 100 types. The host's thread only waits.
//
// The limit the design sets: a pass fetches every watched type once and then pauses 10000 ms, so
// the window holds 1 + floor(window / (10000 ms + pass)) passes, each costing what 100 empty
// fetches of the store cost. The default window ends halfway through a pause, so that no pass
// lies on its edge. The figure is the module's CPU time against passes x pass cost; the CPU share
// of one core is given beside it.
//
// The pass cost is measured as a pass runs: a thread of our own, in the window, sleeps as the
// poller does and then makes the 100 fetches on the store in-process over the same database,
// halfway between two of the poller's passes (5 s, 15 s, ...), timed by its own thread CPU clock;
// its whole CPU time in the window is taken out of the process's. The median of those passes is
// the pass cost where the CPU clocks count finely; where they count in coarse steps (Wine's count
// in the system's 10 ms ticks, which is most of a pass there: clock_step_ms), the median of a few
// passes would be a count of ticks, so the mean over all of them is taken instead (the thread's
// CPU from its first pass to its last, over the number of passes). The same 100 fetches made
// back to back before the window (hot_pass_cpu_ms, the earlier floor) are given beside it, with
// the ratio they would give (hot_ratio), and so are the poller's own passes one by one.
//
// The window opens when Load has returned: Load, its 100 registrations (each with its debug
// lines) and the start of the poller's thread are behind it, so the window holds what the limit
// counts, the passes. Load starts the thread last, so the first pass's fetches fall in the
// window. Load's own CPU time is given beside the figure (load_cpu_ms), outside the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_module.h"
#include "bench/support/bench_queue.h"
#include "bench/support/interleaved.h"
#include "hostkit/running_process.h"
#include "platform/kernel.h"
#include "standins/provider/provider_control.h"
#include "store/audit_translate_db.h"
#include "tests/support/record_text.h"
#include "tests/support/wide.h"

namespace {

constexpr int kTypes = 100;

int QOR_CALL Ignore(const WCHAR*) { return 0; }

std::string TypeName(int index) { return "Idle.Type-" + std::to_string(index); }

void QOR_CALL RegisterAll(const char*, void*) {
  for (int i = 0; i < kTypes; ++i) bench::LoadedModule::Register(TypeName(i), Ignore);
}

double WindowSeconds() {
  const char* value = std::getenv("QOR_IDLE_SECONDS");
  const double seconds = value != nullptr ? std::atof(value) : 55.0;
  return seconds > 0 ? seconds : 55.0;
}

std::vector<platform::WideString> TypeNames() {
  std::vector<platform::WideString> types;
  for (int i = 0; i < kTypes; ++i) types.push_back(testsupport::W(TypeName(i)));
  return types;
}

// One pass's fetches on `store`: every watched type once.
void FetchAll(qorlog::CAuditTranslateDb& store, const std::vector<platform::WideString>& types) {
  std::vector<platform::WideString> contents;
  for (const platform::WideString& type : types) store.FetchByType(type.c_str(), contents);
}

// The pass cost measured as a pass runs, in the window: a thread that waits until Start(), then
// makes one pass's fetches at 5 s, 15 s, 25 s ... of the window, each after a sleep as long as
// the poller's, and none that would end within 1 s of the window's end. Samples() and Cpu() are
// read after Stop(): each pass's thread CPU, and the thread's CPU from Start() to its last pass.
// Marks() gives the process's CPU time just before and just after each of its passes, so that
// the process's CPU between two of them is one pass of the poller's, measured alone.
class PassSampler {
 public:
  explicit PassSampler(double window) : window_(window), worker_([this] { Run(); }) {}
  ~PassSampler() { Stop(); }
  PassSampler(const PassSampler&) = delete;
  PassSampler& operator=(const PassSampler&) = delete;

  void Start() { go_.Set(); }
  void Stop() {
    if (!worker_.joinable()) return;
    go_.Set();
    stop_.Set();
    worker_.join();
  }
  std::vector<double>& Samples() { return samples_; }
  const std::vector<double>& BeforeMarks() const { return before_; }
  const std::vector<double>& AfterMarks() const { return after_; }
  double Cpu() const { return cpu_; }

 private:
  void Run() {
    try {
      qorlog::CAuditTranslateDb store{};
      const std::vector<platform::WideString> types = TypeNames();
      go_.Wait(platform::kInfinite);
      const auto opened = std::chrono::steady_clock::now();
      const double first = hostkit::ThreadCpuSeconds();
      for (double at = 5.0; at + 1.0 < window_; at += 10.0) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
        if (at > now && stop_.Wait(static_cast<uint32_t>((at - now) * 1000))) break;
        before_.push_back(hostkit::ProcessCpuSeconds());
        const double start = hostkit::ThreadCpuSeconds();
        FetchAll(store, types);
        const double end = hostkit::ThreadCpuSeconds();
        after_.push_back(hostkit::ProcessCpuSeconds());
        samples_.push_back(end - start);
        cpu_ = end - first;
      }
    } catch (...) {
      // Out of memory: the samples stay short, and no samples make the figure infinite.
    }
  }

  double window_;
  platform::Event go_;
  platform::Event stop_;
  std::vector<double> samples_;
  std::vector<double> before_;
  std::vector<double> after_;
  double cpu_ = 0;
  std::thread worker_;
};

// Adds CPU seconds of one pass's work made back to back (hot) to `samples`: 100 empty fetches
// on the store, in-process, 9 rounds after one that is left out (the process's first opening of
// SQLite). They run on a thread of their own, as the poller's do: a thread other than the
// process's first allocates from a heap arena of its own.
void AddHotPassSamples(std::vector<double>& samples) {
  std::thread worker([&samples] {
    try {
      qorlog::CAuditTranslateDb store{};
      const std::vector<platform::WideString> types = TypeNames();
      for (int round = 0; round < 10; ++round) {
        const double start = hostkit::ThreadCpuSeconds();
        FetchAll(store, types);
        if (round > 0) samples.push_back(hostkit::ThreadCpuSeconds() - start);
      }
    } catch (...) {
      // Out of memory: the samples stay short.
    }
  });
  worker.join();
}

// The step in which the thread CPU clock counts, in seconds: the least change seen while spinning
// (at most 0.2 s of spinning; 0.2 when the clock never changed).
double ThreadClockStep() {
  double step = 0.2;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  double last = hostkit::ThreadCpuSeconds();
  int changes = 0;
  while (changes < 3 && std::chrono::steady_clock::now() < until) {
    const double now = hostkit::ThreadCpuSeconds();
    if (now - last > 1e-7) {  // a change of at least the clock's unit, 100 ns on Windows
      if (changes > 0) step = std::min(step, now - last);  // the first change ends a partial step
      ++changes;
      last = now;
    }
  }
  return step;
}

void BM_IdleCpu(benchmark::State& state) {
  const double window = WindowSeconds();
  double used = 0;
  double passCpu = 0;
  double hotPassCpu = 0;
  double passes = 0;
  double loadCpu = 0;
  double samplerCpu = 0;
  size_t sampled = 0;
  double firstPass = 0;
  double laterPass = 0;
  double clockStep = 0;
  double medianPass = 0;
  double meanPass = 0;
  for (auto _ : state) {
    storebench::BenchQueue queue;  // the table, empty
    std::thread([&clockStep] { clockStep = ThreadClockStep(); }).join();
    std::vector<double> hot;
    AddHotPassSamples(hot);
    std::vector<double> cold;
    {
      bench::LoadedModule module;
      QorSE_SetRouteObserver(RegisterAll, nullptr);
      PassSampler sampler(window);
      platform::Event never;
      const double beforeLoad = hostkit::ProcessCpuSeconds();
      module.Load();
      const double start = hostkit::ProcessCpuSeconds();
      loadCpu = start - beforeLoad;
      sampler.Start();
      never.Wait(static_cast<uint32_t>(window * 1000));
      const double all = hostkit::ProcessCpuSeconds() - start;
      sampler.Stop();
      samplerCpu = sampler.Cpu();
      used = all - samplerCpu;
      cold = sampler.Samples();
      // The poller's passes one by one: the process's CPU from the window's start to the first
      // mark, then between one mark after and the next mark before.
      const std::vector<double>& before = sampler.BeforeMarks();
      const std::vector<double>& after = sampler.AfterMarks();
      std::vector<double> later;
      if (!before.empty()) firstPass = before[0] - start;
      for (size_t i = 1; i < before.size() && i <= after.size(); ++i) {
        later.push_back(before[i] - after[i - 1]);
      }
      for (size_t i = 0; i < later.size(); ++i) {
        state.counters["poller_pass" + std::to_string(i + 2) + "_cpu_ms"] = later[i] * 1e3;
      }
      for (size_t i = 0; i < cold.size(); ++i) {
        state.counters["sample" + std::to_string(i + 1) + "_cpu_ms"] = cold[i] * 1e3;
      }
      laterPass = bench::Median(later);
      module.Unload();
      module.Close();
    }
    sampled = cold.size();
    medianPass = bench::Median(cold);
    meanPass = sampled > 0 ? samplerCpu / static_cast<double>(sampled) : 0;
    passCpu = clockStep < 1e-3 ? medianPass : meanPass;
    hotPassCpu = bench::Median(hot);
    passes = 1 + std::floor(window / (10.0 + passCpu));
    state.SetIterationTime(used);
  }
  state.counters["window_s"] = window;
  state.counters["cpu_ms"] = used * 1e3;
  state.counters["core_percent"] = 100 * used / window;
  state.counters["passes"] = passes;
  state.counters["pass_cpu_ms"] = passCpu * 1e3;
  state.counters["pass_samples"] = static_cast<double>(sampled);
  state.counters["pass_median_cpu_ms"] = medianPass * 1e3;
  state.counters["pass_mean_cpu_ms"] = meanPass * 1e3;
  state.counters["clock_step_ms"] = clockStep * 1e3;
  state.counters["sampler_cpu_ms"] = samplerCpu * 1e3;
  state.counters["ratio"] = used / (passes * passCpu);
  state.counters["hot_pass_cpu_ms"] = hotPassCpu * 1e3;
  state.counters["hot_ratio"] = used / (passes * hotPassCpu);
  state.counters["load_cpu_ms"] = loadCpu * 1e3;
  state.counters["first_poller_pass_cpu_ms"] = firstPass * 1e3;
  state.counters["later_poller_pass_cpu_ms"] = laterPass * 1e3;
}
BENCHMARK(BM_IdleCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
