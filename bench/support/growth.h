// The shape every growth family shares: N from `From` to `To`, one run a decade, each timed for
// at least 0.2 s, and Google Benchmark's fit of the order (Complexity()), which
// scripts/bench-report.sh sets beside its own reading of the worst decade. Apply it after the
// family's ArgName:
//
//   BENCHMARK(BM_PassEmpty)->ArgName("types")->Apply(bench::OverDecades<10, 10000>);
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

template <int64_t From, int64_t To>
void OverDecades(benchmark::internal::Benchmark* family) {
  family->RangeMultiplier(10)->Range(From, To)->MinTime(0.2)->Complexity();
}

}  // namespace bench
