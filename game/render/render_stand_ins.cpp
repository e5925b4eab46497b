#include "game/foundation/display_targets.h"
#include "game/foundation/not_built_yet.h"
#include "game/module_data.h"
#include "game/render/frame.h"
#include "game/render/render_objects.h"
#include "game/render/render_state.h"
#include "game/render/renderer.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

constexpr std::string_view kRender = "render";

}  // namespace

// The layers over the scene draw nothing yet; their render states stay, since the passes after
// them rely on the culling they leave (the reflection's outline quad among them).
void DrawBackdropLayers(GameInstance&, int32_t) {
  NotBuiltYet(kRender, "DrawBackdropLayers");
  namespace gpu = loom::gpu;
  gpu::D3DDevice* d = Display().device;
  gpu::D3DDevice_SetRenderState_PointSpriteEnable(d, 0);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 1);
  gpu::D3DDevice_SetRenderState_AlphaBlendEnable(d, 0);
  gpu::D3DDevice_SetRenderState_ZEnable(d, 1);
  gpu::D3DDevice_SetRenderState_CullMode(d, 6);
  gpu::D3DDevice_SetPixelShader(d, nullptr);
}

void RenderShadowMap() { NotBuiltYet(kRender, "RenderShadowMap"); }
void RenderLightsMap() { NotBuiltYet(kRender, "RenderLightsMap"); }

}  // namespace game
