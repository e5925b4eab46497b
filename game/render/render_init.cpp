/*
 * Creates the renderer's long-lived resources at start-up: shaders, noise image, scene, shared
 * textures, the star field and the history textures. InitRenderer needs the display device to
 * exist already, and keeps most results in one record that RenderResources hands out.
 */
#include "game/render/render_init.h"

#include <cmath>

#include "game/foundation/crt.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/display_setup.h"
#include "game/render/frame.h"
#include "game/render/noise_image.h"
#include "game/render/renderer.h"
#include "game/render/scene.h"
#include "game/shaders/shader_set.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/texture_loader.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

RendererResources g_resources;

}  // namespace

RendererResources& RenderResources() { return g_resources; }

// Fills kStarCount vertices, so the buffer must hold that many. Each star takes four numbers from
// the shared generator in a fixed order; another draw in between would change the whole field.
void WriteStarField(StarVertex* stars) {
  const auto& md = md::Data();
  const float one = 1.0f;
  for (uint32_t i = 0; i < kStarCount; ++i) {
    const auto r1 = static_cast<float>(CrtRand());
    const auto r2 = static_cast<float>(CrtRand());
    const auto r3 = static_cast<float>(CrtRand());
    const auto r4 = static_cast<float>(CrtRand());
    const float x = (r1 * md.starSpreadScale - one) * md.starSpan;
    const float y = r2 * md.starHeightScale + md.starHeightBase;
    const float z = (r3 * md.starSpreadScale - one) * md.starSpan;
    const float length = std::sqrt(x * x + z * z + y * y);
    // Scales the random point to the distance starRadius from the origin, keeping only its
    // direction.
    const float s = one / length;
    StarVertex& star = stars[i];
    star.x = md.starRadius * s * x;
    star.y = md.starRadius * s * y;
    star.z = md.starRadius * s * z;
    // One random value feeds grey, alpha and size, so a star's brightness and size vary together.
    const float w = r4 * md.starBrightnessScale;
    // Uses the height before scaling to the sphere, so the colour depends on the original random
    // point.
    const float h = y + one;
    const float grey = md.starGreyFactor * (h * (w * md.starGreyFactor + md.starGreyBase));
    const float alpha = md.starGreyFactor * (h * (w * md.starAlphaFactor + md.kMidpoint));
    star.r = star.g = star.b = grey;
    star.a = alpha;
    star.size = w * md.starSizeScale + md.starSpan;
  }
}

void InitRenderer() {
  const auto& md = md::Data();
  gpu::D3DDevice* device = Display().device;
  CreateShaderSet();
  NoiseImageRecord().Create();
  SceneRecord().Load(md.sceneFile);

  RendererResources& r = g_resources;
  gpu::D3DXCreateCubeTextureFromFile(device, md.reflectionCubeFile.c_str(), &r.reflectionCube);
  gpu::D3DXCreateTextureFromFile(device, md.defaultTextureFile.c_str(), &r.defaultTexture);
  gpu::D3DXCreateTextureFromFile(device, md.starTextureFile.c_str(), &r.starTexture);
  // Starts null, so the composite pass gets null rather than a stray pointer if the load writes
  // nothing.
  gpu::D3DTexture* noise = nullptr;
  gpu::D3DXCreateTextureFromFile(device, md.compositeNoiseTextureFile.c_str(), &noise);
  CompositeNoiseTexture() = noise;

  r.starVertexBuffer = MakeVertexBuffer(kStarCount * sizeof(StarVertex));
  // Without a buffer the star field is skipped and the rest of the set-up goes on.
  if (r.starVertexBuffer != nullptr) {
    // A buffer that cannot be locked keeps its contents; the stars are still drawn for.
    auto* stars = static_cast<StarVertex*>(gpu::D3DVertexBuffer_Lock(r.starVertexBuffer, 0, 0, 0));
    if (stars != nullptr) WriteStarField(stars);
    gpu::D3DVertexBuffer_Unlock(r.starVertexBuffer);
  }
  // Each history texture is a single row of 128 texels with one level.
  for (auto& texture : r.historyTextures) {
    texture = gpu::D3DDevice_CreateTexture(device, 128, 1, 1, 1, 0, kHistoryTextureFormat, 0,
                                           gpu::kResourceTypeTexture);
  }
}

}  // namespace game
