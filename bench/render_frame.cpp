// What the renderer's own logic adds to the cost of its device calls.
//
// BM_RenderFrame renders frames of a large synthetic scene (5,000 draw records, half of them in
// view, with sky, water and stars) on a device with the null back end and no call log. Its
// counter x_replay is the mean frame time as a multiple of replaying the frame's own call tape
// on the same device, measured in the same process just before the loop: the replay issues the
// very same calls with none of the renderer's work between them. Goal: at most 1.5.
// Counters calls, draws and constant_registers are per frame, read from the tape.
//
// BM_RenderFullFrame renders the same scene with everything a busy moment of a song draws: the
// models riding 24, 16 and 16 paths (the most each group holds) with 100 copies on each, a full
// point-sprite batch and spark mesh, and 70,000 published particles. Its counter ratio is the
// frame time as a multiple of replaying its own tape, goal at most 1.5 (counter goal). The
// backdrop layers (both passes' calls) and the path models are measured apart in the same way
// (backdrop_ratio, path_models_ratio) and as shares of the frame (backdrop_share,
// path_models_share); maps_x_frame is one run of the shadow map and the lights map as a multiple
// of one frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/fireworks/particle_system.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/frame_sync.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/frame.h"
#include "game/render/particle_drawer.h"
#include "game/render/renderer.h"
#include "game/render/scene.h"
#include "game/render/scene_maps.h"
#include "game/render/triple_buffered_mesh.h"
#include "runtime/gpu/backend.h"
#include "runtime/gpu/call_tape.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"
#include "runtime/image/image_file.h"
#include "runtime/kernel/system_api.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tools/common/render_data.h"
#include "tools/common/scene_writer.h"

namespace {

using namespace game;
namespace gpu = loom::gpu;

constexpr int kDrawRecords = 5000;

// The scene: a sky dome, ground and water, then small textured quads, every second one in a
// grid in front of the default camera and the others far below the ground, out of view.
void AddLargeScene(tools::SceneWriter& w) {
  const char* textures[] = {"stone", "grass", "sky"};
  for (const char* name : textures) w.AddTexture(name);
  auto place = [&w](const std::string& name, int32_t texture, float half, float x, float y,
                    float z) {
    Matrix m = Matrix::Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    w.AddObject(name, tools::AddQuadMesh(w, texture, half), m);
  };
  place("sky_dome", 2, 40.0f, 0, 20, 0);
  place("ground_main", 1, 20.0f, 0, 0, 0);
  for (int i = 0; i < kDrawRecords - 2; ++i) {
    const bool inView = i % 2 == 0;
    const float x = static_cast<float>(i % 50) * 0.4f - 10.0f;
    const float z = static_cast<float>(i / 50 % 50) * 0.2f + 1.0f;
    place("lamp_" + std::to_string(i), i % 3 == 2 ? -1 : i % 2, 0.15f, x, inView ? 0.5f : -5000.0f,
          z);
  }
}

std::vector<uint8_t> LargeSceneBytes() {
  tools::SceneWriter w;
  AddLargeScene(w);
  return w.Bytes();
}

// Copies per path, and the points a copy takes in each of the three path groups.
constexpr uint32_t kCopiesPerPath = 100;
constexpr uint32_t kGroup0PointsPerCopy = 3;
constexpr uint32_t kGroup89PointsPerCopy = 16;

// The large scene with two drifters, a bird and a balloon, riding as many paths as each group
// holds: 24 drifter paths, 16 bird paths, 16 balloon paths.
std::vector<uint8_t> FullSceneBytes() {
  tools::SceneWriter w;
  AddLargeScene(w);
  for (const char* model : {"drifter_a_1", "drifter_a_2", "bird_1", "balloon_a_1"}) {
    w.AddObject(model, tools::AddBoxMesh(w, 0, 0.2f, 0.1f, 0.2f), Matrix::Identity());
  }
  const Scene& scene = SceneRecord();
  for (size_t i = 0; i < scene.pathGroup0.size(); ++i) {
    tools::AddLoopPath(w, "pth_" + std::to_string(i), kCopiesPerPath * kGroup0PointsPerCopy, 0.0f,
                       0.0f, 5.0f, 2.0f + 0.2f * static_cast<float>(i));
  }
  for (size_t i = 0; i < scene.pathGroup8.size(); ++i) {
    tools::AddLoopPath(w, "bird_path_" + std::to_string(i), kCopiesPerPath * kGroup89PointsPerCopy,
                       0.0f, 1.0f, 5.0f, 3.0f + 0.2f * static_cast<float>(i));
    tools::AddLoopPath(w, "balloon_a_path_" + std::to_string(i),
                       kCopiesPerPath * kGroup89PointsPerCopy, 0.0f, 3.0f, 5.0f,
                       3.0f + 0.2f * static_cast<float>(i));
  }
  return w.Bytes();
}

// The loader's four pictures (the cube as six stacked faces), in a folder of their own; the
// device finds them there by the last part of the game's name.
std::filesystem::path WriteLoaderPictures() {
  const auto folder = std::filesystem::temp_directory_path() / "fwk_bench_render_frame";
  std::filesystem::create_directories(folder);
  const auto& md = md::Data();
  struct Picture {
    const std::string& file;
    uint32_t side, faces;
  };
  for (const Picture& p :
       {Picture{md.reflectionCubeFile, 8, 6}, Picture{md.defaultTextureFile, 8, 1},
        Picture{md.starTextureFile, 8, 1}, Picture{md.compositeNoiseTextureFile, 16, 1}}) {
    std::vector<uint8_t> rgba(size_t{p.side} * p.side * p.faces * 4, 0xC0);
    const std::string name = p.file.substr(p.file.find_last_of("\\") + 1);
    loom::image::WritePngFile(folder / name, p.side, p.side * p.faces, rgba);
  }
  return folder;
}

class FrameBench {
 public:
  FrameBench() {
    md::LoadSynthetic();
    SetSessionSettingsFromImage(Session());
    SetSessionStartValues(Session());
    SetFrameSettingsFromImage(FrameConfig());
    gpu::SetVideoMode(gpu::XVideoMode{});
    const std::filesystem::path pictures = WriteLoaderPictures();
    gpu::SetDeviceFactory([pictures](const gpu::D3DPresentParameters*) {
      gpu::DeviceConfig config;
      config.backend = gpu::CreateNullBackend();
      config.recordCalls = false;
      config.resolvePath =
          [pictures](std::string_view name) -> std::optional<std::filesystem::path> {
        return pictures / std::string(name.substr(name.find_last_of('\\') + 1));
      };
      return gpu::CreateDevice(std::move(config));
    });
    const auto& md = md::Data();
    files_.Add(md.sceneFile, LargeSceneBytes());
    std::vector<tools::BundleResource> bundle;
    for (const char* name : {"STONE", "GRASS", "SKY"}) {
      bundle.push_back(
          {name, 0x54583244u, 0x18280086u, 8, 8, 1, tools::SolidTexels(8, 8, 0xFF807060u)});
    }
    files_.Add(md.sceneBundleFile, tools::BundleFileBytes(bundle));
    InitDisplay();
    InitRenderer();
    // The fireworks' output is always ready: the frame never waits.
    for (auto& event : FrameSyncEvents()) event = loom::kernel::CreateEvent(true, false);
    loom::kernel::SetEvent(FrameSyncEvents()[kOutputReadyEvent].get());
    RenderFrame();  // the first frame takes what the start-up wrote
  }
  ~FrameBench() {
    DisplayTargets& d = Display();
    delete d.sceneStencilView;
    delete d.reflectionStencilView;
    delete d.device;
    d = DisplayTargets{};
    gpu::SetDeviceFactory({});
  }
  gpu::D3DDevice& device() { return *Display().device; }

  // The scene the case draws, loaded again when another case left a different one.
  void UseScene(const std::vector<uint8_t>& bytes) {
    if (bytes == loaded_) return;
    const auto& md = md::Data();
    files_.Add(md.sceneFile, bytes);
    SceneRecord().Reset();
    SceneRecord().Load(md.sceneFile);
    loaded_ = bytes;
    RenderFrame();
  }

 private:
  testing::MemoryGameFiles files_;
  std::vector<uint8_t> loaded_ = LargeSceneBytes();
};

// One renderer for every case: the game's renderer state is global.
FrameBench& Bench() {
  static FrameBench bench;
  return bench;
}

// Calls, draws and constant registers the tape holds.
struct TapeCounts {
  double draws = 0;
  double registers = 0;
};
TapeCounts CountTape(const gpu::CallTape& tape) {
  TapeCounts counts;
  for (const gpu::CallRecord& call : tape.Calls()) {
    switch (call.id) {
      case gpu::CallId::kDrawVertices:
      case gpu::CallId::kDrawIndexedVertices:
      case gpu::CallId::kBeginVertices:
        ++counts.draws;
        break;
      case gpu::CallId::kSetVertexShaderConstantF:
      case gpu::CallId::kSetPixelShaderConstantF:
        counts.registers += static_cast<double>(call.args[2]);
        break;
      default:
        break;
    }
  }
  return counts;
}

// Records the calls of one run of `work` into `tape`; the seconds one replay of them takes on the
// same device. A part of a frame has no swap to hand its packets to the back end, so both sides
// flush after every run (a frame's swap has flushed already).
template <typename Work>
double RecordAndTimeReplay(gpu::D3DDevice& device, gpu::CallTape& tape, Work work, int runs) {
  device.StartTape(tape);
  work();
  device.StopTape();
  gpu::TapePlayer player(device, tape);
  return fwk::bench::SecondsPerRun(
      [&] {
        player.Play();
        device.Flush();
      },
      runs);
}

// Seconds one run of `work` takes, and its time as a multiple of replaying the calls it made once
// on the same device.
struct Measured {
  double seconds = 0;
  double xReplay = 0;
};
template <typename Work>
Measured MeasureAgainstTape(gpu::D3DDevice& device, Work work, int runs) {
  gpu::CallTape tape;
  const double replay = RecordAndTimeReplay(device, tape, work, runs);
  const double seconds = fwk::bench::SecondsPerRun(
      [&] {
        work();
        device.Flush();
      },
      runs);
  return {seconds, replay > 0 ? seconds / replay : 0.0};
}

// The mean time of the frames the benchmark loop renders.
double MeanFrameSeconds(benchmark::State& state) {
  double total = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = fwk::bench::Clock::now();
    RenderFrame();
    total += std::chrono::duration<double>(fwk::bench::Clock::now() - start).count();
    ++runs;
  }
  return runs > 0 ? total / static_cast<double>(runs) : 0.0;
}

void BM_RenderFrame(benchmark::State& state) {
  FrameBench& bench = Bench();
  static const std::vector<uint8_t> scene = LargeSceneBytes();
  bench.UseScene(scene);
  gpu::D3DDevice& device = bench.device();
  gpu::CallTape tape;
  const double replay = RecordAndTimeReplay(device, tape, RenderFrame, 2000);
  const TapeCounts counts = CountTape(tape);
  const double frame = MeanFrameSeconds(state);
  state.counters["x_replay"] = replay > 0 ? frame / replay : 0.0;
  state.counters["calls"] = static_cast<double>(tape.size());
  state.counters["draws"] = counts.draws;
  state.counters["constant_registers"] = counts.registers;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

// The fireworks at their fullest: every point sprite and spark of the batch and the mesh, the
// most particles the system publishes. Set up for the case and taken away after it.
class FullFireworks {
 public:
  static constexpr int32_t kPointSprites = 32768;  // the game's batch
  static constexpr uint32_t kSparks = 16384;       // the game's spark mesh

  FullFireworks() {
    GameInstance& g = Game();
    g.pointSprites = std::make_unique<PointSpriteBatch>();
    g.pointSprites->Init(kPointSprites);
    g.pointSprites->Create();
    g.pointSprites->currentBuffer = g.pointSprites->vertexBuffers[0];
    g.pointSprites->vertexCount = static_cast<uint32_t>(kPointSprites);
    g.dynamicMesh = std::make_unique<TripleBufferedMesh>();
    g.dynamicMesh->Create(kSparks);
    g.dynamicMesh->drawnVertexCount = 2 * kSparks;  // every primary and every ember
    g.particleSystem = std::make_unique<ParticleSystem>();
    g.particleSystem->Init();
    g.particleSystem->liveCount = kMaxLiveParticles;
    g.particleSystem->PublishOutput();
    g.particleDrawer = std::make_unique<ParticleDrawer>();
  }
  ~FullFireworks() {
    GameInstance& g = Game();
    g.particleDrawer.reset();
    g.particleSystem.reset();
    g.dynamicMesh.reset();
    g.pointSprites.reset();
  }
};

void BM_RenderFullFrame(benchmark::State& state) {
  FrameBench& bench = Bench();
  static const std::vector<uint8_t> scene = FullSceneBytes();
  bench.UseScene(scene);
  FullFireworks fireworks;
  gpu::D3DDevice& device = bench.device();
  GameInstance& g = Game();
  RenderFrame();

  gpu::CallTape tape;
  const double replay = RecordAndTimeReplay(device, tape, RenderFrame, 20);
  const TapeCounts counts = CountTape(tape);

  const Measured backdrop = MeasureAgainstTape(
      device,
      [&g] {
        DrawBackdropLayers(g, 1);
        DrawBackdropLayers(g, 0);
      },
      200);
  const Measured paths = MeasureAgainstTape(
      device, [] { DrawPathModels(); }, 20);
  // The maps make their targets each time, as the game's one run after loading does.
  const double maps = fwk::bench::SecondsPerRun(
      [&device] {
        RenderShadowMap();
        RenderLightsMap();
        device.Flush();
      },
      1);

  const double frame = MeanFrameSeconds(state);
  state.counters["ratio"] = replay > 0 ? frame / replay : 0.0;
  state.counters["goal"] = 1.5;
  state.counters["backdrop_ratio"] = backdrop.xReplay;
  state.counters["backdrop_share"] = frame > 0 ? backdrop.seconds / frame : 0.0;
  state.counters["path_models_ratio"] = paths.xReplay;
  state.counters["path_models_share"] = frame > 0 ? paths.seconds / frame : 0.0;
  state.counters["maps_x_frame"] = frame > 0 ? maps / frame : 0.0;
  state.counters["calls"] = static_cast<double>(tape.size());
  state.counters["draws"] = counts.draws;
  state.counters["constant_registers"] = counts.registers;
}
BENCHMARK(BM_RenderFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
