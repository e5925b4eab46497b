// Cost of the auxiliary library's pointer containers against the standard ones.
//
// BM_PointerHashSet inserts 10^5 elements into a set of 16 buckets and looks each up again, as
// the symbol table does; its counter x_unordered_set is its time as a multiple of
// std::unordered_set<void*> doing the same in the same process. Goal: at most 2. The set grows
// only when one bucket holds more elements than there are buckets, so its buckets grow long as
// it fills: a rehash or lookup that goes quadratic shows here.
// BM_PointerArrayAppend appends 10^5 pointers; x_vector is its time as a multiple of
// std::vector::push_back. Goal: at most 1.5.
#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/auxlib/compiler.h"
#include "game/auxlib/containers.h"
#include "game/auxlib/host_chunks.h"
#include "game/auxlib/tables.h"
#include "game/module_data.h"

namespace {

using namespace game::auxlib;

constexpr uint32_t kCount = 100000;

struct Element {
  uint32_t key;
};

std::vector<Element> Elements() {
  std::vector<Element> elements(kCount);
  for (uint32_t k = 0; k < kCount; ++k) elements[k].key = k * 2654435761u;
  return elements;
}

uint32_t Hash(void*, const void* key) {
  uint32_t h = static_cast<const Element*>(key)->key;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  return h ^ (h >> 15);
}
int Compare(void*, const void* element, const void* key) {
  return static_cast<const Element*>(element)->key == static_cast<const Element*>(key)->key ? 0 : 1;
}

template <typename Work>
double OnFreshCompiler(const Tables& tables, Work work) {
  HostChunks chunks;
  ShaderCompiler compiler(tables, chunks.hook());
  double seconds = 0.0;
  compiler.Run([&] { seconds = work(compiler); });
  return seconds;
}

void BM_PointerHashSet(benchmark::State& state) {
  const Tables tables = TablesFromModuleData(game::md::Synthetic());
  std::vector<Element> elements = Elements();
  const double baseline = fwk::bench::SecondsPerRun(
      [&] {
        std::unordered_set<void*> set;
        for (Element& e : elements) set.insert(&e);
        for (Element& e : elements) benchmark::DoNotOptimize(set.find(&e));
      },
      3);
  double total = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    total += OnFreshCompiler(tables, [&](ShaderCompiler& compiler) {
      const auto begin = fwk::bench::Clock::now();
      PointerHashSet* set = PointerHashSet::New(&compiler.arena, 16, &Compare, &Hash, nullptr);
      for (Element& e : elements) PointerHashSet::Insert(set, &e);
      for (Element& e : elements) benchmark::DoNotOptimize(PointerHashSet::Find(set, &e));
      return std::chrono::duration<double>(fwk::bench::Clock::now() - begin).count();
    });
    ++runs;
  }
  state.counters["x_unordered_set"] = runs > 0 ? (total / runs) / baseline : 0.0;
}
BENCHMARK(BM_PointerHashSet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PointerArrayAppend(benchmark::State& state) {
  const Tables tables = TablesFromModuleData(game::md::Synthetic());
  std::vector<Element> elements = Elements();
  const double baseline = fwk::bench::SecondsPerRun(
      [&] {
        std::vector<void*> array;
        for (Element& e : elements) array.push_back(&e);
        benchmark::DoNotOptimize(array.data());
      },
      5);
  double total = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    total += OnFreshCompiler(tables, [&](ShaderCompiler& compiler) {
      const auto begin = fwk::bench::Clock::now();
      PointerArray* array = PointerArray::New(&compiler.arena);
      for (Element& e : elements) PointerArray::Append(array, &e);
      benchmark::DoNotOptimize(array->storage);
      return std::chrono::duration<double>(fwk::bench::Clock::now() - begin).count();
    });
    ++runs;
  }
  state.counters["x_vector"] = runs > 0 ? (total / runs) / baseline : 0.0;
}
BENCHMARK(BM_PointerArrayAppend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
