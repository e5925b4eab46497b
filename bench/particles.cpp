// Cost of the particle jobs and the simulation step at the full 70,000 live particles, in full
// and fragmented blocks with half the emitters spinning; each beside a memcpy of the same bytes
// in the same run, so the figures read as ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/particle_bench_system.h"
#include "game/flow/frame_sync.h"
#include "runtime/kernel/system_api.h"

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

// The four shares on the game's own job threads, started by their start events and joined on
// their done events as the coordinator's pass does (this thread only signals and waits), from
// the start signal to the last done. Frames come back to back (0) or the argument's
// microseconds apart: the game's come a frame apart, and its job threads sleep in between.
void BM_WorkerStepGameThreads(benchmark::State& state) {
  namespace kernel = loom::kernel;
  auto system = bench::MakeFullParticleSystem();
  FrameSyncEventTable events;
  for (auto& event : events) event = kernel::CreateEvent(false, false);
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  for (int job = 0; job < 4; ++job) {
    pool.emplace_back([&, job] { RunParticleJob(*system, job, events, stop); });
  }
  const auto gap = std::chrono::microseconds(state.range(0));
  for (auto _ : state) {
    if (gap.count() > 0) std::this_thread::sleep_for(gap);
    const auto start = std::chrono::steady_clock::now();
    for (int event : kJobStartEvents) kernel::SetEvent(events[event].get());
    for (int event : kJobDoneEvents) {
      kernel::WaitForSingleObject(events[event].get(), kernel::kInfinite);
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::ClobberMemory();
  }
  stop = true;
  for (int event : kJobStartEvents) kernel::SetEvent(events[event].get());
  for (auto& thread : pool) thread.join();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kParticleOutputBytes);
}
BENCHMARK(BM_WorkerStepGameThreads)
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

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
