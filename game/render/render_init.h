// game/render/render_init.h: the renderer's static resources that are not display targets,
// made once by InitRenderer on the start-up job and never released (the composite's noise
// texture is the frame's, CompositeNoiseTexture()).
#pragma once

#include <array>
#include <cstdint>

namespace loom::gpu {
struct D3DBaseTexture;
struct D3DCubeTexture;
struct D3DTexture;
struct D3DVertexBuffer;
}  // namespace loom::gpu

namespace game {

constexpr uint32_t kStarCount = 4000;
constexpr uint32_t kHistoryTextureFormat = 0x1A20005Au;  // 16:16:16:16, linear

// One star of the field: position, colour, point size (the star slot's layout).
struct StarVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  float size = 0.0f;
};
static_assert(sizeof(StarVertex) == 32);

struct RendererResources {
  loom::gpu::D3DCubeTexture* reflectionCube = nullptr;  // g_reflectionCube
  loom::gpu::D3DTexture* defaultTexture = nullptr;      // g_defaultTexture
  loom::gpu::D3DTexture* starTexture = nullptr;         // g_starTexture
  loom::gpu::D3DVertexBuffer* starVertexBuffer = nullptr;
  std::array<loom::gpu::D3DBaseTexture*, 3> historyTextures{};
};
RendererResources& RenderResources();

// The star field from the calling thread's rand: four results per star, 16,000 in all.
void WriteStarField(StarVertex* stars);

}  // namespace game
