// What the renderer's own logic adds to the cost of its device calls.
//
// BM_RenderFrame renders frames of a large synthetic scene (5,000 draw records, half of them in
// view, with sky, water and stars) on a device with the null back end and no call log. Its
// counter x_replay is the mean frame time as a multiple of replaying the frame's own call tape
// on the same device, measured in the same process just before the loop: the replay issues the
// very same calls with none of the renderer's work between them. Goal: at most 1.5.
// Counters calls, draws and constant_registers are per frame, read from the tape.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/baseline_timing.h"
#include "game/flow/frame_sync.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/frame.h"
#include "game/render/renderer.h"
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
std::vector<uint8_t> LargeSceneBytes() {
  tools::SceneWriter w;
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
  for (const Picture& p : {Picture{md.reflectionCubeFile, 8, 6}, Picture{md.defaultTextureFile, 8, 1},
                           Picture{md.starTextureFile, 8, 1},
                           Picture{md.compositeNoiseTextureFile, 16, 1}}) {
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
      config.resolvePath = [pictures](std::string_view name) -> std::optional<std::filesystem::path> {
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

 private:
  testing::MemoryGameFiles files_;
};

void BM_RenderFrame(benchmark::State& state) {
  static FrameBench bench;
  gpu::D3DDevice& device = bench.device();
  gpu::CallTape tape;
  device.StartTape(tape);
  RenderFrame();
  device.StopTape();

  double draws = 0;
  double registers = 0;
  for (const gpu::CallRecord& call : tape.Calls()) {
    switch (call.id) {
      case gpu::CallId::kDrawVertices:
      case gpu::CallId::kDrawIndexedVertices:
      case gpu::CallId::kBeginVertices:
        ++draws;
        break;
      case gpu::CallId::kSetVertexShaderConstantF:
      case gpu::CallId::kSetPixelShaderConstantF:
        registers += static_cast<double>(call.args[2]);
        break;
      default:
        break;
    }
  }

  gpu::TapePlayer player(device, tape);
  const double replay = fwk::bench::SecondsPerRun([&player] { player.Play(); }, 2000);
  double total = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto start = fwk::bench::Clock::now();
    RenderFrame();
    total += std::chrono::duration<double>(fwk::bench::Clock::now() - start).count();
    ++runs;
  }
  state.counters["x_replay"] = runs > 0 ? (total / static_cast<double>(runs)) / replay : 0.0;
  state.counters["calls"] = static_cast<double>(tape.size());
  state.counters["draws"] = draws;
  state.counters["constant_registers"] = registers;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
