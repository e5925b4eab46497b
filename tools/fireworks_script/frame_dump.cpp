#include "tools/fireworks_script/frame_dump.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "game/flow/startup_resources.h"
#include "game/foundation/camera.h"
#include "game/foundation/display_targets.h"
#include "game/render/display_setup.h"
#include "game/render/particle_drawer.h"
#include "game/render/shader_slots.h"
#include "game/shaders/shader_set.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/gpu/headless_present.h"
#include "runtime/gpu/host_programs.h"
#include "runtime/image/image_file.h"

namespace fs = std::filesystem;
namespace gpu = loom::gpu;

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr float kFieldOfView = 1.0f;  // radians, vertical
constexpr float kNear = 1.0f;
constexpr float kFar = 1000.0f;

// The sample charts burst 30 to 40 units up, 10 behind the stage: seen from in front of the
// stage, a little below the bursts, they fill the middle of the picture.
game::Matrix ViewProjectionTransposed() {
  game::Camera camera;
  game::InitDefaultCamera(&camera);
  camera.world.SetRow(3, {0.0f, 30.0f, 20.0f});
  camera.LookAt({0.0f, 32.0f, -10.0f});
  const float ys = 1.0f / std::tan(kFieldOfView / 2.0f);
  game::Matrix projection{};
  projection.m[0][0] = ys * static_cast<float>(kHeight) / static_cast<float>(kWidth);
  projection.m[1][1] = ys;
  projection.m[2][2] = kFar / (kFar - kNear);
  projection.m[2][3] = 1.0f;
  projection.m[3][2] = -kNear * kFar / (kFar - kNear);
  return game::MatrixTranspose(game::MatrixMultiply(camera.view, projection));
}

// The drawer's state around it as the backdrop pass leaves it in the main pass: the pass
// matrix, the colour scale, no depth test and additive blend.
void DrawParticles(gpu::D3DDevice* d, game::ParticleDrawer& drawer) {
  const game::Matrix m = ViewProjectionTransposed();
  gpu::D3DDevice_SetVertexShaderConstantF(d, 0, &m.m[0][0], 4);
  const float colourScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  gpu::D3DDevice_SetVertexShaderConstantF(d, 4, colourScale, 1);
  gpu::D3DDevice_SetRenderState_ZEnable(d, 0);
  gpu::D3DDevice_SetRenderState_CullMode(d, 0);
  game::SetBlendAdditive();
  drawer.Draw(0);
}

}  // namespace

int DumpPublishedParticles(float time, const loom::filesystem::DeviceTable& devices,
                           const fs::path& picture) {
  gpu::HeadlessPresentTarget present;
  gpu::DeviceConfig config;
  config.programs = std::make_shared<gpu::HostProgramLibrary>();
  config.backend = gpu::gl::CreateGlBackend([] { return gpu::gl::CreateSurfacelessContext(); },
                                            &present, config.programs);
  if (!config.backend) {
    std::fprintf(stderr, "fireworks_script: no OpenGL 4.5 context for --dump\n");
    return 1;
  }
  config.resolvePath = [&devices](std::string_view name) -> std::optional<fs::path> {
    fs::path host;
    if (!loom::Succeeded(devices.Resolve(name, host))) return std::nullopt;
    return host;
  };
  std::unique_ptr<gpu::D3DDevice> device = gpu::CreateDevice(std::move(config));
  gpu::D3DDevice* d = device.get();
  game::Display().device = d;
  game::CreateShaderSet();
  game::ParticleDrawer drawer;
  game::LoadTextureOrFail(&drawer);
  drawer.AdvanceTime(time);

  gpu::D3DSurfaceParameters params;
  gpu::D3DSurface* target =
      gpu::D3DDevice_CreateSurface(d, kWidth, kHeight, gpu::kFormatARGB8, 0, &params);
  gpu::D3DDevice_SetRenderTarget(d, 0, target);
  // Opaque black: the additive layers keep alpha at one, so the picture shows as the screen does.
  gpu::D3DDevice_Clear(d, 0, nullptr, gpu::kClearTarget, 0xFF000000u, 1.0f, 0, 0);
  DrawParticles(d, drawer);
  const gpu::RgbaImage image = device->ReadPixels(target);

  game::ShaderSlots() = {};
  game::Display() = game::DisplayTargets{};
  device.reset();

  std::string error;
  if (image.width != kWidth || !loom::image::WritePngFile(picture, image, &error)) {
    std::fprintf(stderr, "fireworks_script: cannot write %s: %s\n", picture.string().c_str(),
                 error.c_str());
    return 1;
  }
  return 0;
}
