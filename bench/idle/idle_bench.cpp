// Idle cost: the process CPU time that the loaded module uses over a window (25 s by default;
// QOR_IDLE_SECONDS sets another) with T watched types (1, 100 and 10000) and an empty queue,
// against the least a pass can cost. The T handlers are registered from within Load, as the route
// is offered (QorSE_SetRouteObserver), so every pass of the poller, the first included, sees all
// of them. The host's thread only waits.
//
// The floor: a pass that finds nothing must still open the queue and ask it once whether any
// watched type has rows, so the least a pass costs is one connection and one query (opened, the
// query "select distinct Type" stepped to its end, closed, on SQLite's C API), whatever T. The
// figure is the module's CPU a pass (its CPU in the window over the passes it held) against that.
// A pass is followed by 10000 ms of pause, so the window holds 1 + floor(window / (10 s + pass))
// passes, the pass's length taken from the poller's first pass; the default window ends halfway
// through a pause, so that no pass lies on its edge. The CPU share of one core is given beside.
//
// The floor is measured as a pass runs: a thread of our own, in the window, sleeps as the poller
// does and then makes 20 of the floor's connection and query back to back, halfway between two of
// the poller's passes (5 s, 15 s, ...), timed by its own thread CPU clock; its whole CPU time in
// the window is taken out of the process's. The floor is the median of those samples over 20
// where the CPU clocks count finely; where they count in coarse steps (Wine's count in the
// system's 10 ms ticks: clock_step_ms), it is the mean over all of them (the thread's CPU from
// its first sample to its last, over the number of floors made). Beside the figure, where the
// clocks count finely: the first floor of each sample alone (the median), which, like every pass,
// comes after a pause of the machine's other work, and the pass against it.
//
// The window opens when Load has returned: Load, its T registrations (each with its debug lines)
// and the start of the poller's thread are behind it. Load starts the thread last, so the first
// pass falls in the window. Load's own CPU time is given beside the figure (load_cpu_ms).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/bench_module.h"
#include "bench/support/bench_queue.h"
#include "bench/support/interleaved.h"
#include "hostkit/running_process.h"
#include "platform/kernel.h"
#include "standins/provider/provider_control.h"

namespace {

constexpr int kFloorsPerSample = 20;

int g_types = 0;  // the handlers RegisterAll registers

int QOR_CALL Ignore(const WCHAR*) { return 0; }

void QOR_CALL RegisterAll(const char*, void*) {
  for (int i = 0; i < g_types; ++i) {
    bench::LoadedModule::Register("Idle.Type-" + std::to_string(i), Ignore);
  }
}

double WindowSeconds() {
  const char* value = std::getenv("QOR_IDLE_SECONDS");
  const double seconds = value != nullptr ? std::atof(value) : 25.0;
  return seconds > 0 ? seconds : 25.0;
}

// The floor of a pass: one connection and one query on the queue file, on SQLite's C API.
void ConnectionAndQuery(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 60000);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "select distinct Type from auditTranslate", -1, &query, nullptr);
    while (sqlite3_step(query) == SQLITE_ROW) {
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
}

// The floor measured as a pass runs, in the window: a thread that waits until Start(), then makes
// kFloorsPerSample floors at 5 s, 15 s, 25 s ... of the window, each after a sleep as long as the
// poller's, and none that would end within 1 s of the window's end. Samples() (each sample's
// thread CPU over kFloorsPerSample) and Cpu() (the thread's CPU from Start() to its last sample)
// are read after Stop(). Marks() gives the process's CPU just before and just after each sample,
// so that the process's CPU between two of them is one pass of the poller's, measured alone.
class FloorSampler {
 public:
  FloorSampler(double window, std::string file)
      : window_(window), file_(std::move(file)), worker_([this] { Run(); }) {}
  ~FloorSampler() { Stop(); }
  FloorSampler(const FloorSampler&) = delete;
  FloorSampler& operator=(const FloorSampler&) = delete;

  void Start() { go_.Set(); }
  void Stop() {
    if (!worker_.joinable()) return;
    go_.Set();
    stop_.Set();
    worker_.join();
  }
  std::vector<double>& Samples() { return samples_; }
  // The first floor of each sample alone: one made after a pause, as every pass is.
  std::vector<double>& FirstFloors() { return first_; }
  const std::vector<double>& BeforeMarks() const { return before_; }
  const std::vector<double>& AfterMarks() const { return after_; }
  double Cpu() const { return cpu_; }

 private:
  void Run() {
    try {
      go_.Wait(platform::kInfinite);
      const auto opened = std::chrono::steady_clock::now();
      const double first = hostkit::ThreadCpuSeconds();
      for (double at = 5.0; at + 1.0 < window_; at += 10.0) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
        if (at > now && stop_.Wait(static_cast<uint32_t>((at - now) * 1000))) break;
        before_.push_back(hostkit::ProcessCpuSeconds());
        const double start = hostkit::ThreadCpuSeconds();
        ConnectionAndQuery(file_);
        const double afterFirst = hostkit::ThreadCpuSeconds();
        for (int i = 1; i < kFloorsPerSample; ++i) ConnectionAndQuery(file_);
        const double end = hostkit::ThreadCpuSeconds();
        first_.push_back(afterFirst - start);
        after_.push_back(hostkit::ProcessCpuSeconds());
        samples_.push_back((end - start) / kFloorsPerSample);
        cpu_ = end - first;
      }
    } catch (...) {
      // Out of memory: the samples stay short, and no samples make the figure infinite.
    }
  }

  double window_;
  std::string file_;
  platform::Event go_;
  platform::Event stop_;
  std::vector<double> samples_;
  std::vector<double> first_;
  std::vector<double> before_;
  std::vector<double> after_;
  double cpu_ = 0;
  std::thread worker_;
};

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
  g_types = static_cast<int>(state.range(0));
  const double window = WindowSeconds();
  double used = 0;
  double floorCpu = 0;
  double passes = 0;
  double loadCpu = 0;
  double samplerCpu = 0;
  size_t sampled = 0;
  double firstPass = 0;
  double laterPass = 0;
  double clockStep = 0;
  double afterPause = 0;
  for (auto _ : state) {
    storebench::BenchQueue queue;  // the table, empty
    std::thread([&clockStep] { clockStep = ThreadClockStep(); }).join();
    std::vector<double> samples;
    {
      bench::LoadedModule module;
      QorSE_SetRouteObserver(RegisterAll, nullptr);
      FloorSampler sampler(window, queue.File());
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
      samples = sampler.Samples();
      afterPause = bench::Median(sampler.FirstFloors());
      // The poller's passes one by one: the process's CPU from the window's start to the first
      // mark, then between one mark after and the next mark before.
      const std::vector<double>& before = sampler.BeforeMarks();
      const std::vector<double>& after = sampler.AfterMarks();
      std::vector<double> later;
      if (!before.empty()) firstPass = before[0] - start;
      for (size_t i = 1; i < before.size() && i <= after.size(); ++i) {
        later.push_back(before[i] - after[i - 1]);
      }
      laterPass = bench::Median(later);
      module.Unload();
      module.Close();
    }
    sampled = samples.size();
    const double mean =
        sampled > 0 ? samplerCpu / static_cast<double>(sampled * kFloorsPerSample) : 0;
    floorCpu = clockStep < 1e-3 ? bench::Median(samples) : mean;
    passes = 1 + std::floor(window / (10.0 + firstPass));
    state.SetIterationTime(used);
  }
  const double passCpu = used / passes;
  state.counters["types"] = g_types;
  state.counters["window_s"] = window;
  state.counters["cpu_ms"] = used * 1e3;
  state.counters["core_percent"] = 100 * used / window;
  state.counters["passes"] = passes;
  state.counters["pass_cpu_ms"] = passCpu * 1e3;
  state.counters["floor_cpu_ms"] = floorCpu * 1e3;
  // Where the clocks count finely: the floor made after a pause, as a pass is, and the pass
  // against it; 0 where they count in coarse steps.
  const bool fine = clockStep < 1e-3 && afterPause > 0;
  state.counters["floor_after_pause_cpu_ms"] = fine ? afterPause * 1e3 : 0;
  state.counters["ratio_after_pause"] = fine ? passCpu / afterPause : 0;
  state.counters["floor_samples"] = static_cast<double>(sampled);
  state.counters["clock_step_ms"] = clockStep * 1e3;
  state.counters["ratio"] = passCpu / floorCpu;
  state.counters["load_cpu_ms"] = loadCpu * 1e3;
  state.counters["first_poller_pass_cpu_ms"] = firstPass * 1e3;
  state.counters["later_poller_pass_cpu_ms"] = laterPass * 1e3;
}
BENCHMARK(BM_IdleCpu)
    ->ArgName("types")
    ->Arg(1)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
