// Registration: 10000 handlers over 1000 types through the route handler OnRegHookLog, the first
// 1000 of them each bringing a new type. Per round: the watched types are dropped (as Unload
// does), then the 10000 registrations are made.
//
// Time, against the floor of the same work on plain containers in the same run: each
// registration compares its type with the watched types under a lock, first to last (a length
// test, then the units), until it finds it (or adds it, with its debug line), copies the type for
// its record, makes the record, formats and writes
// "[AddProc]<type>" into 260 units, and appends the record under a lock.
//
// Growth (BM_RegistrationGrowth): N registrations of N distinct types, N from 10 to 100000, on a
// fresh watcher each iteration, timed alone (the drop of the watched types between iterations is
// not). A registration that costs the same at any number of watched types makes the N of them
// O(N): Google Benchmark fits the order of the iteration's time in N (Complexity()), from the
// thread's CPU time, and bench-report.sh gives it per registration (O(1) the target).
//
// Memory per handler, from the first round on an empty registry: the bytes the module asks for
// and keeps (bench/registration/counting_new.h), against the least a handler holds: its record
// (CHookLogProc), its own copy of the type, and one slot of the handler list.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <vector>

#include "auditqueue/log_type_watcher.h"
#include "bench/registration/counting_new.h"
#include "bench/support/growth.h"
#include "bench/support/interleaved.h"
#include "platform/kernel.h"
#include "platform/wide_format.h"
#include "registry/hook_log_proc_mgr.h"
#include "shell/entry_handlers.h"
#include "tests/support/format_wide.h"
#include "tests/support/record_text.h"
#include "tests/support/wide.h"

namespace {

using platform::WideString;

constexpr int kHandlers = 10000;
constexpr int kTypes = 1000;

int QOR_CALL Ignore(const WCHAR*) { return 0; }

std::vector<WideString> MakeTypes() {
  std::vector<WideString> types;
  for (int i = 0; i < kTypes; ++i) {
    std::string name = std::to_string(10000 + i);
    types.push_back(testsupport::W("HookPlatform.Audit.Type-" + name.substr(1)));
  }
  return types;
}

void RegisterRound(const std::vector<WideString>& types) {
  qorlog::CLogTypeWatcher::DestroyInstance();
  for (int i = 0; i < kHandlers; ++i) OnRegHookLog(types[i % kTypes].c_str(), Ignore);
}

// The same work on plain containers: what the design asks of every registration.
struct PlainRegistry {
  struct Record {
    int32_t id;
    WideString type;
    HookLogCallback callback;
  };
  std::mutex typesLock;
  std::vector<WideString> types;
  std::mutex appendLock;
  // Kept for the life of the process, as the registry's records are, so that both sides
  // allocate from fresh memory.
  static std::vector<Record*>& records() {
    static std::vector<Record*>* kept = new std::vector<Record*>();
    return *kept;
  }

  void Register(const WCHAR* type) {
    {
      const size_t length = platform::WideLength(type);
      std::lock_guard<std::mutex> hold(typesLock);
      bool found = false;
      for (const WideString& watched : types) {
        if (watched.size() == length &&
            std::char_traits<WCHAR>::compare(watched.data(), type, length) == 0) {
          found = true;
          break;
        }
      }
      if (!found) {
        WCHAR line[260] = {};
        testsupport::FormatWide(line, 260, QOR_W("[LogType] %s"), type);
        platform::WriteDebugTextW(line);
        types.emplace_back(type);
      }
    }
    WideString copy(type);
    auto* record = new Record{static_cast<int32_t>(records().size() + 1), std::move(copy), Ignore};
    WCHAR line[260] = {};
    testsupport::FormatWide(line, 260, QOR_W("[AddProc]%s"), record->type.c_str());
    platform::WriteDebugTextW(line);
    std::lock_guard<std::mutex> hold(appendLock);
    records().push_back(record);
  }
};

void BM_Register10000Over1000Types(benchmark::State& state) {
  const std::vector<WideString> types = MakeTypes();
  if (qorlog::CHookLogProcMgr::Instance()->SizeForTests() != 0) {
    state.SkipWithError("the registry must start empty");
    return;
  }
  // Memory: the first round, on the empty registry.
  const int64_t before = bench::LiveHeapBytes();
  RegisterRound(types);
  const int64_t withTypes = bench::LiveHeapBytes();
  qorlog::CLogTypeWatcher::DestroyInstance();
  const int64_t handlersOnly = bench::LiveHeapBytes();
  const double typeBytes = static_cast<double>((types[0].size() + 1) * sizeof(WCHAR));
  const double least = sizeof(qorlog::CHookLogProc) + typeBytes + sizeof(qorlog::CHookLogProc*);
  const double perHandler = static_cast<double>(handlersOnly - before) / kHandlers;

  bench::MeasureAgainstFloor(
      state, 1, [&] { RegisterRound(types); },
      [&] {
        PlainRegistry plain;
        for (int i = 0; i < kHandlers; ++i) plain.Register(types[i % kTypes].c_str());
      });
  state.SetItemsProcessed(state.iterations() * kHandlers);
  state.counters["registration_ns"] = state.counters["work_ns"] / kHandlers;
  state.counters["type_bytes"] = typeBytes;
  state.counters["handler_bytes"] = perHandler;
  state.counters["handler_least_bytes"] = least;
  state.counters["memory_ratio"] = perHandler / least;
  state.counters["handler_bytes_per_type_byte"] = perHandler / typeBytes;
  state.counters["watched_type_bytes"] = static_cast<double>(withTypes - handlersOnly) / kTypes;
}
BENCHMARK(BM_Register10000Over1000Types)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

void BM_RegistrationGrowth(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<WideString> types;
  types.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    types.push_back(testsupport::W("HookPlatform.Growth.Type-" + std::to_string(i)));
  }
  for (auto _ : state) {
    state.PauseTiming();
    qorlog::CLogTypeWatcher::DestroyInstance();
    state.ResumeTiming();
    for (const WideString& type : types) OnRegHookLog(type.c_str(), Ignore);
  }
  qorlog::CLogTypeWatcher::DestroyInstance();
  state.SetComplexityN(count);
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["types"] = count;
}
BENCHMARK(BM_RegistrationGrowth)
    ->ArgName("types")
    ->Apply(bench::OverDecades<10, 100000>)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
