/*
 * Reduces per-round timings to medians and publishes them as benchmark counters.
 */
#include "bench/support/interleaved.h"

#include <algorithm>

namespace bench {

double Median(std::vector<double>& values) {
  if (values.empty()) return 0;
  // An even count gives the upper middle: 3 for 1, 2, 3, 4.
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  return values[middle];
}

void ReportAgainstFloor(benchmark::State& state, int batch, std::vector<double>& workNs,
                        std::vector<double>& floorNs) {
  std::vector<double> ratios;
  ratios.reserve(workNs.size());
  // Pairs samples by round, so it must precede the Median calls that reorder both vectors; a round
  // with a zero floor time is dropped.
  for (size_t i = 0; i < workNs.size(); ++i) {
    if (floorNs[i] > 0) ratios.push_back(workNs[i] / floorNs[i]);
  }
  state.counters["ratio"] = Median(ratios);
  state.counters["work_ns"] = Median(workNs) / batch;
  state.counters["floor_ns"] = Median(floorNs) / batch;
  state.SetItemsProcessed(state.iterations() * batch);
}

}  // namespace bench
