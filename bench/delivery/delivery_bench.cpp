// Live delivery: OnAuditEvent of a 1 KB record (1024 UTF-16 units) to N handlers, one of them
// matching, against the floor that the design sets: N parses and "Type" reads of the same record
// through the XML library's table (each handler parses for itself), plus one debug line written
// to the channel. The floor's debug line is the finished line handed to OutputDebugStringW; the
// module's formatting of it (DebugPrintW's count, buffer and copy) counts against the module.
//
// DebugPrintW of a 10000-character record against one copy of the text (a memcpy of its units
// into a buffer that exists already).
//
// The debug channel on its own: one finished line of a record of 256, 1024 or 10000 characters
// handed to OutputDebugStringW, the call that the floor of a live delivery makes once a record.
// It is what sets the absolute times of a target (in a benchmark executable the channel only
// counts the line, and on Windows the system's OutputDebugStringW follows), while the ratios set
// the module's work against a floor that holds the same call.
//
// The registry is the process's one singleton and only grows, so the handler counts (1 to 10000)
// run in ascending order and each tops the registry up to its N; each is measured against its
// floor in interleaved rounds (bench/support/interleaved.h). Google Benchmark fits the order of a
// round's time in N (Complexity(), from the thread's CPU time, the floor's half included): the
// design's delivery is O(N), a parse a handler. The debug capture only counts lines.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/interleaved.h"
#include "contract/closed_libraries.h"
#include "platform/kernel.h"
#include "registry/hook_log_proc_mgr.h"
#include "shell/debug_print.h"
#include "shell/entry_handlers.h"
#include "tests/support/record_text.h"
#include "tests/support/wide.h"

namespace {

using platform::WideString;

std::atomic<int64_t> g_matched{0};

int QOR_CALL Matched(const WCHAR*) {
  g_matched.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

// Tops the registry up to `count` handlers: the first for "Match", the others for types that no
// record has.
void RegisterUpTo(size_t count) {
  while (qorlog::CHookLogProcMgr::Instance()->SizeForTests() < count) {
    const size_t index = qorlog::CHookLogProcMgr::Instance()->SizeForTests();
    const WideString type =
        testsupport::W(index == 0 ? "Match" : "Other.Type-" + std::to_string(index));
    OnRegHookLog(type.c_str(), Matched);
  }
}

// What every handler does at the least: the table, a parse, the "Type" item, the release.
void ParseAndRead(const WCHAR* text) {
  const XmlApi* api = QorGetXmlApi();
  const auto parse = reinterpret_cast<XmlParseFn>((*api)[kXmlApiParse]);
  const auto itemText = reinterpret_cast<XmlItemTextFn>((*api)[kXmlApiItemText]);
  const auto release = reinterpret_cast<XmlReleaseFn>((*api)[kXmlApiRelease]);
  XmlDocument document = parse(text, 0, 0);
  benchmark::DoNotOptimize(itemText(document, QOR_W("Type")));
  release(document);
}

void BM_LiveDelivery(benchmark::State& state) {
  const size_t handlers = static_cast<size_t>(state.range(0));
  RegisterUpTo(handlers);
  if (qorlog::CHookLogProcMgr::Instance()->SizeForTests() != handlers) {
    state.SkipWithError("the handler counts must run in ascending order");
    return;
  }
  const WideString record = testsupport::RecordOfSize("Match", 1024);
  const WideString line = testsupport::W("HookPlatformLog_") + record + testsupport::W("\n");
  const int64_t matchedBefore = g_matched.load();
  bench::MeasureAgainstFloor(
      state, 1, [&] { OnAuditEvent(record.c_str(), nullptr); },
      [&] {
        platform::OutputDebugStringW(line.c_str());
        for (size_t i = 0; i < handlers; ++i) ParseAndRead(record.c_str());
      });
  if (g_matched.load() - matchedBefore != static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("the matching handler was not called once per record");
  }
  state.SetComplexityN(static_cast<int64_t>(handlers));
  state.counters["handlers"] = static_cast<double>(handlers);
}
BENCHMARK(BM_LiveDelivery)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Complexity()
    ->UseManualTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMicrosecond);

void BM_DebugPrintLongRecord(benchmark::State& state) {
  const WideString record = testsupport::RecordOfSize("Match", 10000);
  std::vector<WCHAR> copy(record.size() + 1);
  bench::MeasureAgainstFloor(
      state, 16, [&] { qorlog::DebugPrintW(QOR_W("HookPlatformLog_%s\n"), record.c_str()); },
      [&] {
        std::memcpy(copy.data(), record.c_str(), copy.size() * sizeof(WCHAR));
        benchmark::ClobberMemory();
      });
}
BENCHMARK(BM_DebugPrintLongRecord)->UseManualTime()->MinTime(0.5)->Unit(benchmark::kMicrosecond);

void BM_DebugChannelLine(benchmark::State& state) {
  const size_t characters = static_cast<size_t>(state.range(0));
  const WideString record = testsupport::RecordOfSize("Match", characters);
  const WideString line = testsupport::W("HookPlatformLog_") + record + testsupport::W("\n");
  for (auto _ : state) platform::OutputDebugStringW(line.c_str());
  state.counters["characters"] = static_cast<double>(characters);
  state.counters["line_units"] = static_cast<double>(line.size());
}
BENCHMARK(BM_DebugChannelLine)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(10000)
    ->MinTime(0.3)
    ->UseRealTime()
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
