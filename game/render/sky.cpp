/*
 * Draws the background of a scene pass with depth writes off. RenderSky sets its states, constants
 * and buffers, draws the sky records, puts culling and depth writes back, and in the normal pass
 * goes on to RenderStars, which sets up its own states again. The mirrored flag selects both the
 * view matrix and the cull mode left behind. The game's camera and matrices and the scene record
 * must be current before either is called.
 */
#include "game/render/sky.h"

#include "game/flow/game_instance.h"
#include "game/foundation/camera.h"
#include "game/foundation/display_targets.h"
#include "game/render/display_setup.h"
#include "game/render/frame.h"
#include "game/render/render_init.h"
#include "game/render/scene.h"
#include "game/render/scene_render.h"
#include "game/render/shader_slots.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kSkyCullNone = 0;

gpu::D3DDevice* SkyDevice() { return Display().device; }

// Linear filtering and wrapping on sampler 0.
void SkySampler() {
  gpu::D3DDevice* d = SkyDevice();
  gpu::D3DDevice_SetSamplerState_MinFilter(d, 0, 1);
  gpu::D3DDevice_SetSamplerState_MagFilter(d, 0, 1);
  gpu::D3DDevice_SetSamplerState_AddressU(d, 0, 0);
  gpu::D3DDevice_SetSamplerState_AddressV(d, 0, 0);
}

// Only the view differs between the passes; the projection is shared. View comes first in the
// product because points are row vectors here.
Matrix PassViewProjection(uint8_t mirrored) {
  const GameInstance& game = Game();
  const Matrix& view = mirrored != 0 ? game.reflectionViewMatrix : game.viewMatrix;
  return MatrixMultiply(view, game.projectionMatrix);
}

// Mirroring reverses the winding of triangles on screen, so the reflection pass is left with a
// different cull mode from the normal one.
void EndSkyDraw(uint8_t mirrored) {
  gpu::D3DDevice_SetRenderState_CullMode(SkyDevice(), mirrored != 0 ? 2 : 6);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(SkyDevice(), 1);
}

}  // namespace

Matrix SkyWorldMatrix(float scale, const Vector3& cameraPosition) {
  Matrix w;
  w.m[0][0] = w.m[1][1] = w.m[2][2] = scale;
  // The translation sits in the last row. With scale 2 and the camera at (10, 5, -3), the point
  // (1, 1, 1) goes to (12, 2, -1); the camera's height of 5 plays no part.
  w.m[3][0] = cameraPosition.x;
  w.m[3][1] = 0.0f;
  w.m[3][2] = cameraPosition.z;
  w.m[3][3] = 1.0f;
  return w;
}

void RenderSky(uint8_t mirrored) {
  gpu::D3DDevice* d = SkyDevice();
  const GameInstance& game = Game();
  const Scene& scene = SceneRecord();
  const Matrix world =
      SkyWorldMatrix(SceneLightingRecord().skyScale, CurrentCamera(game).Position());
  const Matrix wvp = MatrixMultiply(world, PassViewProjection(mirrored));

  SetBlendOpaque();
  SkySampler();
  BindShaderSlot(SHADER_SKY);
  gpu::D3DDevice_SetStreamSource(d, 0, scene.vertexBuffer, 0, sizeof(SceneGpuVertex), 1);
  gpu::D3DDevice_SetIndices(d, scene.indexBuffer);
  gpu::D3DDevice_SetRenderState_CullMode(d, kSkyCullNone);
  // Without depth writes the sky cannot hide anything that is depth-tested after it.
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 0);
  SetPixelVector(11, Splat4(BonusFactor()));
  SetPixelVector(33, Splat4(game.songTime));
  SetVertexMatrixColumns(0, wvp);
  SetVertexMatrixColumns(4, world);
  gpu::D3DDevice_SetTexture(d, 4, SceneTextureTable().nebula);

  for (const SceneBatchInfo& r : scene.batchInfos) {
    if (r.kind != 0) continue;
    gpu::D3DDevice_SetTexture(d, 0, SceneRecordTexture(r));
    // Records count in triangles and the draw in indices: first triangle 10 with 4 triangles draws
    // indices 30 to 41.
    gpu::D3DDevice_DrawIndexedVertices(d, gpu::kTriangleList, 0, 3 * r.firstTriangle,
                                       3 * r.triangleCount);
  }
  // The nebula is unbound so that it does not stay on sampler 4 for later draws.
  gpu::D3DDevice_SetTexture(d, 4, nullptr);
  EndSkyDraw(mirrored);
  if (mirrored == 0) RenderStars(mirrored);
}

void RenderStars(uint8_t mirrored) {
  gpu::D3DDevice* d = SkyDevice();
  const RendererResources& resources = RenderResources();
  SetBlendAdditive();
  SkySampler();
  gpu::D3DDevice_SetRenderState_CullMode(d, kSkyCullNone);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 0);
  gpu::D3DDevice_SetRenderState_PointSpriteEnable(d, 1);
  BindShaderSlot(SHADER_STARS);
  gpu::D3DDevice_SetTexture(d, 0, resources.starTexture);
  // No world matrix enters here, so unlike the sky the stars are not shifted along with the
  // camera.
  SetVertexMatrixColumns(0, PassViewProjection(mirrored));
  SetPixelVector(11, Splat4(BonusFactor()));
  gpu::D3DDevice_SetStreamSource(d, 0, resources.starVertexBuffer, 0, sizeof(StarVertex), 1);
  gpu::D3DDevice_DrawVertices(d, gpu::kPointList, 0, kStarCount);
  gpu::D3DDevice_SetRenderState_PointSpriteEnable(d, 0);
  // Culling and depth writes are restored, but additive blending stays set; a following draw has
  // to choose its own blend state.
  EndSkyDraw(mirrored);
}

}  // namespace game
