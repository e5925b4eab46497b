// The fireworks over a rendered scene image: the shells' point sprites, the spark mesh and, in
// the main pass, the particle quads the coordinator published for the frame.
#include <array>
#include <bit>
#include <cstdint>

#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/shells.h"
#include "game/flow/game_instance.h"
#include "game/foundation/display_targets.h"
#include "game/gameplay/chart_tuning.h"
#include "game/module_data.h"
#include "game/render/display_setup.h"
#include "game/render/frame.h"
#include "game/render/particle_drawer.h"
#include "game/render/scene_animation.h"
#include "game/render/shader_files.h"
#include "game/render/triple_buffered_mesh.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kBackdropCull = 6;

void SetDiscardAdjust(gpu::D3DDevice* d, float h, float v) {
  gpu::D3DDevice_SetRenderState_DiscardAdjustH(d, std::bit_cast<uint32_t>(h));
  gpu::D3DDevice_SetRenderState_DiscardAdjustV(d, std::bit_cast<uint32_t>(v));
}

void SetVertexVector(gpu::D3DDevice* d, uint32_t reg, const float* v) {
  gpu::D3DDevice_SetVertexShaderConstantF(d, reg, v, 1);
}

}  // namespace

uint8_t& PointSpriteLayersEnabled() {
  static uint8_t enabled = md::Data().pointSpriteLayersEnabled;
  return enabled;
}

uint32_t DrawBackdropLayers(GameInstance& game, int32_t reflection) {
  const auto& md = md::Data();
  gpu::D3DDevice* d = Display().device;
  gpu::D3DDevice_SetRenderState_PointSpriteEnable(d, 0);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 1);
  gpu::D3DDevice_SetRenderState_AlphaBlendEnable(d, 0);

  // Both calls of a frame read the same clock, so the history sees one intensity a frame.
  const ChartTuning& chart = CurrentChartTuning();
  BackdropIntensity() = EvaluateEmitterCurve(game.loopTime, 0.0f, chart.timeOffset, chart.tempo);

  const Matrix& m = reflection != 0 ? game.reflectionWvpTransposed : game.baseWvpTransposed;
  gpu::D3DDevice_SetVertexShaderConstantF(d, 0, &m.m[0][0], 4);

  gpu::D3DDevice_SetRenderState_ZEnable(d, 1);
  gpu::D3DDevice_SetRenderState_CullMode(d, kBackdropCull);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 0);
  gpu::D3DDevice_SetRenderState_AlphaBlendEnable(d, 1);
  gpu::D3DDevice_SetRenderState_PointSpriteEnable(d, 1);
  StartupShaders& shaders = game.startupShaders;
  SetCurrentVertexDeclaration(d, shaders.pointSpriteDeclaration);
  SetCurrentVertexShader(d, shaders.pointSpriteVertexShader);
  if (game.discardAdjustEnabled != 0) SetDiscardAdjust(d, md.kDiscardAdjustH, md.kDiscardAdjustV);

  if (PointSpriteLayersEnabled() != 0) {
    gpu::D3DDevice_SetVertexDeclaration(d, shaders.pointSpriteDeclaration);
    gpu::D3DDevice_SetPixelShader(d, shaders.pointSpritePixelShader);
    gpu::D3DDevice_SetVertexShader(d, shaders.pointSpriteVertexShader);
    SetBlendAdditive();
    gpu::D3DDevice_SetVertexShaderConstantF(d, 0, &m.m[0][0], 4);
    // One array of five floats seen twice: the sprites' colour scale from its second element,
    // the pixel program's from its first.
    const std::array<float, 5>& colours = md.backdropColours;
    SetVertexVector(d, 4, &colours[1]);
    const std::array<float, 4> sizeScale = game.PointSizeScale();
    SetVertexVector(d, 5, sizeScale.data());
    gpu::D3DDevice_SetPixelShaderConstantF(d, 6, &colours[0], 1);
    SetVertexVector(d, 7, md.backdropVectorC7.data());

    // A drawer that start-up could not make leaves its layer out.
    gpu::D3DDevice_SetTexture(d, 0, game.pointSpriteTexture);
    if (game.pointSprites != nullptr) game.pointSprites->Draw();
    gpu::D3DDevice_SetTexture(d, 0, game.sparkTexture);
    if (game.dynamicMesh != nullptr) game.dynamicMesh->Draw();
    // The reflection shows the shells and sparks only.
    if (reflection == 0 && game.particleDrawer != nullptr) game.particleDrawer->Draw(0);
  }

  // Depth test, culling, declaration and vertex shader stay: the reflection's outline relies
  // on the culling.
  SetCurrentPixelShader(d, nullptr);
  gpu::D3DDevice_SetRenderState_PointSpriteEnable(d, 0);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 1);
  gpu::D3DDevice_SetRenderState_AlphaBlendEnable(d, 0);
  if (game.discardAdjustEnabled != 0) SetDiscardAdjust(d, 1.0f, 1.0f);
  return 0;
}

}  // namespace game
