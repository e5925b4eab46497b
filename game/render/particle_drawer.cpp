/*
 * Draws the particle quads that the particle system has ready, using two textures loaded once by
 * LoadTextureOrFail. Draw takes the vertex buffer and count from the system on each call and keeps
 * no copy, so the drawer's own state is just the textures and the time.
 */
#include "game/render/particle_drawer.h"

#include "game/fireworks/particle_system.h"
#include "game/flow/game_instance.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/shader_slots.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/texture_loader.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kParticleTextureFormat = 0x1A200154u;  // DXT5
constexpr uint32_t kSparkleTextureFormat = 0x18280186u;   // A8R8G8B8
constexpr uint32_t kDefaultFilter = 0xFFFFFFFFu;
constexpr uint32_t kSparkleSampler = 16;  // the first vertex-texture sampler

gpu::D3DTexture* LoadDrawerTexture(const std::string& file, uint32_t format,
                                   const std::string& failure) {
  // Starts null, so a failed load that writes nothing hands back null if the error report returns.
  gpu::D3DTexture* texture = nullptr;
  if (gpu::D3DXCreateTextureFromFileEx(Display().device, file.c_str(), 0, 0, 0, 0, format, 1,
                                       kDefaultFilter, kDefaultFilter, 0, nullptr, nullptr,
                                       &texture) != gpu::kOk) {
    ReportDiscError(failure);
  }
  return texture;
}

}  // namespace

ParticleDrawer* LoadTextureOrFail(ParticleDrawer* drawer) {
  const auto& md = md::Data();
  // Both pointers are cleared before the first load, so neither holds an indeterminate value if
  // that load fails.
  drawer->particleTexture = nullptr;
  drawer->sparkleTexture = nullptr;
  drawer->particleTexture =
      LoadDrawerTexture(md.particleTextureFile, kParticleTextureFormat, md.particleTextureMessage);
  drawer->sparkleTexture =
      LoadDrawerTexture(md.sparkleTextureFile, kSparkleTextureFormat, md.sparkleTextureMessage);
  return drawer;
}

void ParticleDrawer::Draw(uint32_t plainShader) {
  ParticleSystem* system = Game().particleSystem.get();
  if (system == nullptr) return;  // before the start-up job made it
  gpu::D3DVertexBuffer* buffer = system->GetVertexBuffer();
  const uint32_t count = system->GetVertexCount();
  // The signed test treats a count with its top bit set as empty too.
  if (static_cast<int32_t>(count) <= 0) return;
  gpu::D3DDevice* device = Display().device;
  BindShaderSlot(plainShader == 0 ? SHADER_PARTICLE_SPARKLE : SHADER_PARTICLE);
  // The time fills all four lanes, so the shader can read it from any of them.
  const float sparkleTime[4] = {time, time, time, time};
  gpu::D3DDevice_SetVertexShaderConstantF(device, 32, sparkleTime, 1);
  gpu::D3DDevice_SetTexture(device, 0, particleTexture);
  gpu::D3DDevice_SetTexture(device, kSparkleSampler, sparkleTexture);
  gpu::D3DDevice_SetStreamSource(device, 0, buffer, 0, sizeof(ParticleVertex));
  // Rounds down to whole quads: a count of 10 draws 8 vertices.
  gpu::D3DDevice_DrawVertices(device, gpu::kQuadList, 0, count & ~3u);
}

}  // namespace game
