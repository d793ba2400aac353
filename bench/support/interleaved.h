// Measuring a piece of work against its limit in the same run, on a shared and noisy machine.
//
// Each benchmark iteration is one round: `batch` calls of the work and `batch` calls of the floor,
// back to back, the order alternating between rounds. Noise that hits a round hits both halves
// alike, so the figure is the median over the rounds of (work time / floor time), reported as the
// counter "ratio"; "work_ns" and "floor_ns" are the medians per call. The iteration's time (manual
// time) is that of the work alone. One thread.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace bench {

// Median of `values` (reordered); 0 for none.
double Median(std::vector<double>& values);

// Sets the counters of MeasureAgainstFloor from its per-round samples.
void ReportAgainstFloor(benchmark::State& state, int batch, std::vector<double>& workNs,
                        std::vector<double>& floorNs);

template <typename Work, typename Floor>
void MeasureAgainstFloor(benchmark::State& state, int batch, Work&& work, Floor&& floor) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> workNs;
  std::vector<double> floorNs;
  auto timed = [batch](auto& fn) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) fn();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  };
  bool workFirst = true;
  for (auto _ : state) {
    double w;
    double f;
    if (workFirst) {
      w = timed(work);
      f = timed(floor);
    } else {
      f = timed(floor);
      w = timed(work);
    }
    workFirst = !workFirst;
    workNs.push_back(w);
    floorNs.push_back(f);
    state.SetIterationTime(w * 1e-9);
  }
  ReportAgainstFloor(state, batch, workNs, floorNs);
}

}  // namespace bench
