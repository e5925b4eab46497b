// Cost of the draw lists' radix sort against std::stable_sort of the same pairs.
//
// BM_RadixSortPairs sorts n pairs of random 32-bit keys with a workspace kept across
// iterations, as the scene passes keep theirs; its counter x_stable_sort is its mean time as a
// multiple of std::stable_sort of the same input, measured in the same process just before
// the loop. Goal: at most 1.0 from 10^3 pairs on.
#include "game/render/pair_sort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<game::SortPair> RandomPairs(size_t n) {
  std::mt19937 random(12345);
  std::vector<game::SortPair> pairs(n);
  for (size_t i = 0; i < n; ++i)
    pairs[i] = {static_cast<uint32_t>(i), static_cast<uint32_t>(random())};
  return pairs;
}

double StableSortSeconds(const std::vector<game::SortPair>& input, int repeats) {
  std::vector<game::SortPair> work;
  double total = 0.0;
  for (int r = 0; r < repeats; ++r) {
    work = input;
    const auto start = Clock::now();
    std::stable_sort(
        work.begin(), work.end(),
        [](const game::SortPair& a, const game::SortPair& b) { return a.key < b.key; });
    total += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(work.data());
  }
  return total / repeats;
}

void BM_RadixSortPairs(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  const std::vector<game::SortPair> input = RandomPairs(n);
  const int repeats = static_cast<int>(std::max<size_t>(1, 200000 / n));
  const double baseline = StableSortSeconds(input, repeats);
  game::RadixSortWorkspace workspace;
  game::PairArray array(static_cast<int32_t>(n));
  double total = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), array.data);
    array.count = static_cast<int32_t>(n);
    const auto start = Clock::now();
    game::RadixSortPairs(workspace, array);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    ++runs;
    benchmark::DoNotOptimize(array.data);
  }
  state.counters["x_stable_sort"] = runs > 0 ? (total / runs) / baseline : 0.0;
}
BENCHMARK(BM_RadixSortPairs)->RangeMultiplier(10)->Range(100, 100000);

}  // namespace

BENCHMARK_MAIN();
