// game/render/frame.h: the frame's switches and tuning, its full-screen passes and the small
// draws between them.
#pragma once

#include <array>
#include <cstdint>

#include "game/render/noise_image.h"

namespace loom::gpu {
struct D3DBaseTexture;
}  // namespace loom::gpu

namespace game {

struct SurfaceDesc;
class FadeList;
class GameInstance;

// The frame's switches and the post-processing tuning: start values from the module's
// writable data; nothing in the game writes them after.
struct FrameSettings {
  uint8_t debugWireframe = 0;  // the scene pass draws in wireframe while set
  uint8_t showGameOverlay = 0;
  uint8_t compositeEnabled = 0;  // the blur and composite chain runs while set
  float compositeRangeLow = 0.0f;
  float compositeRangeHigh = 0.0f;
  std::array<float, 2> glowBase{};   // exposure, factor at bonus 0
  std::array<float, 2> glowBonus{};  // exposure, factor at bonus 1
  std::array<float, 4> outlineColour{};
};
FrameSettings& FrameConfig();
void SetFrameSettingsFromImage(FrameSettings& settings);

// The scene update's bonus easing, read by the outline, composite and glow passes.
float& BonusFactor();
float& GatedBonusFactor();
// The noise image the composite pass samples (made by the renderer's start-up).
loom::gpu::D3DBaseTexture*& CompositeNoiseTexture();

float GaussianWeight(float x, float y, float sigma);

// One screen-covering quad of width x height pixels, the viewport transform off, texture
// coordinates 0 to 1; sampler 0 point-filtered when `point` is set, linear otherwise.
void DrawFullScreenQuad(uint8_t point, float width, float height);
// The fade list's marks as growing quads; nothing at all when the list is empty.
void DrawOverlay2D(const FadeList& list);
// The scene nodes of the play and then the UI draw list, into the bound target; 0.
uint32_t DrawTexturedOverlay(GameInstance& game);
void DrawGameOverlay();

// The passes of the frame on their own, for the frame and its tests.
void RenderHeightToNormalPass();
void RenderOutlinePass(loom::gpu::D3DBaseTexture* image, loom::gpu::D3DBaseTexture* depth,
                       loom::gpu::D3DBaseTexture* stencil, const SurfaceDesc& size);
void RenderCompositeChain();
void RenderDownsamplePass();
void RenderGlowPass();

// What the 3D scene and the layers draw into the bound targets; the reflection pass gives 1.
void RenderScene(int32_t reflection);
// The fireworks over the bound target; the reflection leaves the particle quads out. Stores
// the frame's beat intensity (BackdropIntensity()). 0.
uint32_t DrawBackdropLayers(GameInstance& game, int32_t reflection);
// g_pointSpriteLayersEnabled: the fireworks' layers are drawn while set (the module's start
// value; nothing in the game changes it).
uint8_t& PointSpriteLayersEnabled();

}  // namespace game
