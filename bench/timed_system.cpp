// Cost of the lit sprites and of the music analysis on the main thread.
//
// BM_LitSpriteFrame runs one frame of the lit sprites at 4,096 live sprites and 8 scene nodes:
// StepTimedSystem, the frame tick's sort and Render's fill of one vertex buffer (on the
// recording device). Its counter x_memcpy is the frame's time as a multiple of copying the bytes
// it reads and writes (the sprite array and 4,096 x 112 vertex bytes) measured in the same run:
// goal at most 4.
//
// BM_AnalyseSixteenBlocks runs AnalyseMusicSamples on the 16 blocks a frame may deliver. Its
// counter x_realtime is their time as a fraction of the 16 blocks' real duration (85 ms at
// 48 kHz): goal at most 0.01. allocations_per_call counts the heap allocations a call makes
// (goal 0).
#include <benchmark/benchmark.h>

// The counting operator new below hands out malloc's blocks and its delete frees them; GCC cannot
// see that the two match once they are inlined into the callers of this file.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/fireworks/effect_objects.h"
#include "game/fireworks/spectrum_analysis.h"
#include "game/flow/frame_tick.h"
#include "game/flow/game_instance.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/scene_list.h"
#include "game/foundation/scene_node.h"
#include "game/gameplay/play_timeline.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

constexpr int kSprites = 4096;
constexpr int kBlocks = 16;

struct LitSpriteScene {
  LitSpriteScene() {
    game::md::LoadSynthetic();
    // As the game makes it: no call log (which would grow by every frame's calls).
    loom::gpu::DeviceConfig config;
    config.recordCalls = false;
    device = loom::gpu::CreateDevice(std::move(config));
    game::Display().device = device.get();
    for (auto*& buffer : system.vertexBuffers) {
      buffer = loom::gpu::D3DDevice_CreateVertexBuffer(device.get(),
                                                       kSprites * game::kLitSpriteBytes, 0, 0);
    }
    timeline.sceneList = &list;
    game::Game().playTimeline.reset(&timeline);
    for (int i = 0; i < 8; ++i) {
      auto* node = new game::SceneNode({}, {}, nullptr, 1.0f);
      node->drawPosition = {static_cast<float>(10 * i), 20.0f, 50.0f};
      node->scaledSize = static_cast<float>(i);
      node->colour = 0xFFC08040u;
      list.PushBack(node);
    }
    for (int i = 0; i < kSprites; ++i) {
      game::TimedSprite s;
      s.position = {static_cast<float>(i % 64), static_cast<float>(i / 64), 40.0f};
      s.life = 1.0f;
      s.birthSize = 1.0f;
      s.deathSize = 2.0f;
      s.spinRate = -0.5f;
      system.elements.PushBack(s);
    }
  }
  ~LitSpriteScene() {
    game::Game().playTimeline.release();
    list.DeleteAll();
    game::Display() = game::DisplayTargets{};
  }
  void Frame() {
    // A step of no time keeps every sprite alive, so each frame does the same work.
    game::StepTimedSystem(system, 0.0f);
    game::SortTimedSystemElements(system, system.elements);
    system.Render();
  }

  std::unique_ptr<loom::gpu::D3DDevice> device;
  game::TimedSystem system{kSprites, game::TimedSystem::NoDeviceResources{}};
  game::PlayTimeline timeline;
  game::SceneList list;
};

void BM_LitSpriteFrame(benchmark::State& state) {
  LitSpriteScene scene;
  const size_t bytes = kSprites * (sizeof(game::TimedSprite) + game::kLitSpriteBytes);
  std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes);
  const double baseline = fwk::bench::SecondsPerRun(
      [&] {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
      },
      20);
  const double frame = fwk::bench::SecondsPerRun([&] { scene.Frame(); }, 5);
  for (auto _ : state) scene.Frame();
  state.counters["x_memcpy"] = frame / baseline;
}
BENCHMARK(BM_LitSpriteFrame)->Unit(benchmark::kMicrosecond);

void BM_AnalyseSixteenBlocks(benchmark::State& state) {
  game::md::LoadSynthetic();
  game::GameInstance& game = game::Game();
  for (auto& bins : game.spectrumBins) bins = std::make_unique<game::SpectrumBins>();
  std::vector<float> music(static_cast<size_t>(kBlocks) * game::kSpectrumBlockFloats);
  for (size_t i = 0; i < music.size(); ++i) {
    music[i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
  }
  const auto sixteen = [&] {
    for (int b = 0; b < kBlocks; ++b) {
      game::AnalyseMusicSamples(music.data() + static_cast<size_t>(b) * game::kSpectrumBlockFloats);
    }
  };
  sixteen();
  const uint64_t before = g_allocations.load();
  sixteen();
  const uint64_t allocations = g_allocations.load() - before;
  const double seconds = fwk::bench::SecondsPerRun(sixteen, 10);
  for (auto _ : state) sixteen();
  constexpr double kRealSeconds = kBlocks * 256.0 / 48000.0;
  state.counters["x_realtime"] = seconds / kRealSeconds;
  state.counters["allocations_per_call"] = static_cast<double>(allocations) / kBlocks;
}
BENCHMARK(BM_AnalyseSixteenBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace

// Every heap allocation of the process is counted, so a call's own show up.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
