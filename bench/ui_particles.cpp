// Cost of the UI particles' frame: the update and drawing of a full pool of 256 live particles
// (moving, spinning about z, fading, two texture layers), against copying 256 prepared quads into
// the draw list in the same process. Reports `ratio`, the particle frame's time as a multiple of
// the baseline's, and `goal`, the most it should be.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/module_data.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_particle_pool.h"

namespace {

constexpr double kGoal = 4.0;
constexpr float kFrameTime = 1.0f / 60.0f;

void FillPool() {
  game::UIParticlePool& pool = game::UIParticles();
  pool.Clear();
  for (uint32_t i = 0; i < game::kUIParticleCount; ++i) {
    game::UIParticle& p = *pool.Allocate();
    // Long enough that no particle dies however many frames the benchmark runs.
    p.lifetime = p.initialLifetime = 1.0e9f;
    p.position = {static_cast<float>(i % 32) * 40.0f, static_cast<float>(i / 32) * 80.0f, 0.0f};
    p.velocity = {3.0f, -20.0f, 0.0f};
    p.acceleration = {0.0f, 9.0f, 0.0f};
    p.spawnExtra = {16.0f, 16.0f, 0.0f};
    p.rotation.z = 0.1f * static_cast<float>(i);
    p.spin.z = 2.0f;
    p.scaleRate = -0.01f;
    p.cornerSetB.enabled = 1;
    p.startColour.fill(0xFFFFC040u);
    p.endColour.fill(0x00FF0000u);
  }
}

void ParticleFrame() {
  game::DrawList().BeginFrame();
  game::UIParticles().Update(kFrameTime);
  game::UIParticles().Render();
}

void CopyQuads(const std::vector<game::UIQuad>& quads) {
  game::UIDrawList& list = game::DrawList();
  list.BeginFrame();
  for (const game::UIQuad& quad : quads) list.Add(quad);
  benchmark::DoNotOptimize(list.count);
}

void BM_UIParticleFrame(benchmark::State& state) {
  game::md::LoadSynthetic();
  spdlog::set_level(spdlog::level::off);
  FillPool();
  ParticleFrame();
  const std::vector<game::UIQuad> prepared(game::DrawList().quads.get(),
                                           game::DrawList().quads.get() + game::DrawList().count);
  const double baseline = fwk::bench::SecondsPerRun([&] { CopyQuads(prepared); }, 200);
  double total = 0.0;
  for (auto _ : state) {
    const auto begin = fwk::bench::Clock::now();
    ParticleFrame();
    total += std::chrono::duration<double>(fwk::bench::Clock::now() - begin).count();
  }
  state.counters["ratio"] = total / static_cast<double>(state.iterations()) / baseline;
  state.counters["goal"] = kGoal;
  state.counters["quads"] = game::DrawList().count;
}
BENCHMARK(BM_UIParticleFrame);

}  // namespace

BENCHMARK_MAIN();
