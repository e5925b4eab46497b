// Cost of the particle jobs and the simulation step at the full 70,000 live particles, in full
// and fragmented blocks with half the emitters spinning; each beside a memcpy of the same bytes
// in the same run, so the figures read as ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/particle_bench_system.h"

namespace {

using namespace game;

void BM_WorkerStepAllShares(benchmark::State& state) {
  auto system = bench::MakeFullParticleSystem();
  for (auto _ : state) {
    for (const ParticleJob& job : kParticleJobs) ParticleWorkerStep(*system, job.first, job.stride);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kParticleOutputBytes);
}
BENCHMARK(BM_WorkerStepAllShares)->Unit(benchmark::kMillisecond);

// The four shares on 1 to 4 threads that wait between frames, as the game's job threads do (the
// first thread takes the shares left over).
void BM_WorkerStepThreads(benchmark::State& state) {
  auto system = bench::MakeFullParticleSystem();
  const int threads = static_cast<int>(state.range(0));
  auto runShares = [&](int thread) {
    for (int job = thread; job < 4; job += threads) {
      ParticleWorkerStep(*system, kParticleJobs[job].first, kParticleJobs[job].stride);
    }
  };
  std::barrier start(threads);
  std::barrier done(threads);
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (;;) {
        start.arrive_and_wait();
        if (stop.load()) return;
        runShares(t);
        done.arrive_and_wait();
      }
    });
  }
  for (auto _ : state) {
    start.arrive_and_wait();
    runShares(0);
    done.arrive_and_wait();
    benchmark::ClobberMemory();
  }
  stop = true;
  start.arrive_and_wait();
  for (auto& thread : pool) thread.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kParticleOutputBytes);
}
BENCHMARK(BM_WorkerStepThreads)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutputBaselineMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(kParticleOutputBytes, 3);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kParticleOutputBytes);
}
BENCHMARK(BM_OutputBaselineMemcpy)->Unit(benchmark::kMillisecond);

// Motion of 70,000 particles (no emission: no slots), against a copy of their state.
void BM_Step(benchmark::State& state) {
  auto system = bench::MakeFullParticleSystem();
  float time = 0.0f;
  for (auto _ : state) {
    time += 1.0f / 60.0f;
    system->frameView.time = time;
    system->Step();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Step)->Unit(benchmark::kMillisecond);

void BM_StepBaselineMemcpy(benchmark::State& state) {
  const size_t bytes = size_t{kMaxLiveParticles} * sizeof(Particle);
  std::vector<uint8_t> from(bytes, 3);
  std::vector<uint8_t> to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StepBaselineMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
