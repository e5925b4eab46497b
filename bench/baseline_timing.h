// bench/baseline_timing.h: how the benchmarks time their in-process baselines, so each measured
// case can report its time as a multiple of its baseline's.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace fwk::bench {

using Clock = std::chrono::steady_clock;

// Seconds one run of `work` takes: the median of nine batches of `runs` runs.
template <typename Work>
double SecondsPerRun(Work work, int runs) {
  constexpr int kBatches = 9;
  std::vector<double> batches;
  for (int b = 0; b < kBatches; ++b) {
    const auto begin = Clock::now();
    for (int r = 0; r < runs; ++r) work();
    batches.push_back(std::chrono::duration<double>(Clock::now() - begin).count() / runs);
  }
  std::nth_element(batches.begin(), batches.begin() + kBatches / 2, batches.end());
  return batches[kBatches / 2];
}

}  // namespace fwk::bench
