// Idle cost: the CPU time that the loaded module uses a pass of its poller with T watched types
// (1, 100 and 10000) and an empty queue, against the least a pass can cost. The T handlers are
// registered from within Load, as the route is offered (QorSE_SetRouteObserver), so every pass of
// the poller, the first included, sees all of them. The host's thread only waits.
//
// The floor: a pass that finds nothing must still wake from its pause, open the queue and ask it
// once whether any watched type has rows, so the least a pass costs is one wake of a timed wait,
// one connection and one query (opened, the query "select distinct Type" stepped to its end,
// closed, on SQLite's C API), whatever T.
//
// Both are measured as a pass runs, by one clock (bench::CpuClock, which counts finely under Wine
// too). A pass follows 10000 ms of pause, so passes fall at 0, 10, 20 ... s after Load returns. A
// thread of our own sleeps as the poller does and, halfway between two passes (5 s, 15 s, ...),
// makes one sample: the process's CPU is read, the floor is made once, read again, made 19 times
// more, read again. The process's CPU between the end of one sample and the start of the next,
// less one reading and one sleep and wake of the sampler (measured before Load), is one later
// pass of the poller's, its own wake included; the first floor of a sample, like every pass, comes
// after ten seconds of the machine's other work. The figure is the median later pass against the
// median first floor plus one sleep and wake. The first pass, which also checks the table and takes
// the first copy of the watched types, the warm floor (the 19, back to back), the window's CPU and
// its share of one core are given beside it. The window (85 s; QOR_IDLE_SECONDS sets another) holds
// one sample every 10 s from 5 s on, none within 1 s of its end: 7 later passes.
//
// The window opens when Load has returned: Load, its T registrations (each with its debug lines)
// and the start of the poller's thread are behind it. Load starts the thread last, so the first
// pass falls in the window. Load's own CPU time is given beside the figure (load_cpu_ms).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/bench_module.h"
#include "bench/support/bench_queue.h"
#include "bench/support/cpu_clock.h"
#include "bench/support/interleaved.h"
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
  const double seconds = value != nullptr ? std::atof(value) : 85.0;
  return seconds > 0 ? seconds : 85.0;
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

// One sample of the floor: the process's CPU read before it, after its first floor and after its
// last.
struct Sample {
  double before = 0;
  double afterFirst = 0;
  double after = 0;
};

// The floor measured as a pass runs, in the window: a thread that waits until Start(), then makes
// one sample at 5 s, 15 s, 25 s ... of the window, each after a sleep as long as the poller's, and
// none that would end within 1 s of the window's end. Samples() is read after Stop().
class FloorSampler {
 public:
  FloorSampler(double window, std::string file, const bench::CpuClock& clock)
      : window_(window), file_(std::move(file)), clock_(clock), worker_([this] { Run(); }) {}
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
  const std::vector<Sample>& Samples() const { return samples_; }

 private:
  void Run() {
    try {
      go_.Wait(platform::kInfinite);
      const auto opened = std::chrono::steady_clock::now();
      for (double at = 5.0; at + 1.0 < window_; at += 10.0) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
        if (at > now && stop_.Wait(static_cast<uint32_t>((at - now) * 1000))) break;
        Sample sample;
        sample.before = clock_.Seconds();
        ConnectionAndQuery(file_);
        sample.afterFirst = clock_.Seconds();
        for (int i = 1; i < kFloorsPerSample; ++i) ConnectionAndQuery(file_);
        sample.after = clock_.Seconds();
        samples_.push_back(sample);
      }
    } catch (...) {
      // Out of memory: the samples stay short, and no samples make the figure infinite.
    }
  }

  double window_;
  std::string file_;
  const bench::CpuClock& clock_;
  platform::Event go_;
  platform::Event stop_;
  std::vector<Sample> samples_;
  std::thread worker_;
};

// What the window's samples tell, every figure in seconds of CPU.
struct IdleFigures {
  double laterPass = 0;   // median of the later passes
  double firstPass = 0;   // from the window's start to the first sample
  double afterPause = 0;  // median first floor of a sample, with one sleep and wake
  double warmFloor = 0;   // median of the floors made back to back
  double module = 0;      // the window's CPU less the samples'
  size_t laterPasses = 0;
};

// What the sampler's own sleep and wake cost the process: the median over a few short sleeps, read
// by the clock before and after each, made before Load (nothing else runs then). Each span between
// two samples holds one of them beside the poller's pass.
double SleepAndWake(const bench::CpuClock& clock) {
  platform::Event never;
  std::vector<double> costs;
  for (int i = 0; i < 9; ++i) {
    const double before = clock.Seconds();
    never.Wait(100);
    costs.push_back(clock.Seconds() - before - clock.ReadingCost());
  }
  return std::max(0.0, bench::Median(costs));
}

// `reading` and `wake`: what the clock's reading and the sampler's sleep and wake add to a span.
IdleFigures Figures(const std::vector<Sample>& samples, double start, double end, double reading,
                    double wake) {
  IdleFigures figures;
  std::vector<double> later;
  std::vector<double> first;
  std::vector<double> warm;
  double sampling = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& sample = samples[i];
    first.push_back(sample.afterFirst - sample.before - reading);
    warm.push_back((sample.after - sample.afterFirst - reading) / (kFloorsPerSample - 1));
    sampling += sample.after - sample.before;
    if (i > 0) later.push_back(sample.before - samples[i - 1].after - reading - wake);
  }
  if (!samples.empty()) figures.firstPass = samples[0].before - start - reading - wake;
  figures.laterPasses = later.size();
  figures.laterPass = bench::Median(later);
  figures.afterPause = bench::Median(first) + wake;
  figures.warmFloor = bench::Median(warm);
  figures.module = end - start - sampling;
  return figures;
}

void BM_IdleCpu(benchmark::State& state) {
  g_types = static_cast<int>(state.range(0));
  const double window = WindowSeconds();
  const bench::CpuClock clock;
  IdleFigures figures;
  double loadCpu = 0;
  double wake = 0;
  for (auto _ : state) {
    wake = SleepAndWake(clock);
    storebench::BenchQueue queue;  // the table, empty
    bench::LoadedModule module;
    QorSE_SetRouteObserver(RegisterAll, nullptr);
    FloorSampler sampler(window, queue.File(), clock);
    platform::Event never;
    const double beforeLoad = clock.Seconds();
    module.Load();
    const double start = clock.Seconds();
    loadCpu = start - beforeLoad;
    sampler.Start();
    never.Wait(static_cast<uint32_t>(window * 1000));
    const double end = clock.Seconds();
    sampler.Stop();
    figures = Figures(sampler.Samples(), start, end, clock.ReadingCost(), wake);
    module.Unload();
    module.Close();
    state.SetIterationTime(figures.module);
  }
  state.counters["types"] = g_types;
  state.counters["window_s"] = window;
  state.counters["cpu_ms"] = figures.module * 1e3;
  state.counters["core_percent"] = 100 * figures.module / window;
  state.counters["later_passes"] = static_cast<double>(figures.laterPasses);
  state.counters["pass_cpu_ms"] = figures.laterPass * 1e3;
  state.counters["floor_cpu_ms"] = figures.afterPause * 1e3;
  state.counters["ratio"] = figures.afterPause > 0 ? figures.laterPass / figures.afterPause : 0;
  state.counters["first_pass_cpu_ms"] = figures.firstPass * 1e3;
  state.counters["warm_floor_cpu_ms"] = figures.warmFloor * 1e3;
  state.counters["clock_reading_ms"] = clock.ReadingCost() * 1e3;
  state.counters["sleep_and_wake_ms"] = wake * 1e3;
  state.counters["load_cpu_ms"] = loadCpu * 1e3;
  state.SetLabel(clock.Source());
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
