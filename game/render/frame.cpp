/*
 * Draws one whole frame and holds the passes it is built from. RenderFrame fills the ripple,
 * smoke, reflection and scene targets in turn and resolves each into a texture for later passes to
 * sample; blur, composite, downsample and glow then build the display image, and the overlay goes
 * on top before presenting. The passes find the device and targets through Display(), surface
 * sizes through RenderStateRecord(), and tuning and bonus factors in this file's globals. Outside
 * the blurs, a pass leaves its result in the bound target for RenderFrame to resolve, so the order
 * of calls matters.
 */
#include "game/render/frame.h"

#include <cmath>
#include <cstring>

#include "game/fireworks/effect_objects.h"
#include "game/flow/frame_sync.h"
#include "game/flow/frame_tick.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/scene_list.h"
#include "game/foundation/scene_node.h"
#include "game/gameplay/rhythm.h"
#include "game/module_data.h"
#include "game/render/display_setup.h"
#include "game/render/render_objects.h"
#include "game/render/render_state.h"
#include "game/render/renderer.h"
#include "game/render/shader_slots.h"
#include "game/script/ui_system.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/kernel/system_api.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

FrameSettings g_frameSettings;
float g_bonusFactor = 0.0f;
float g_gatedBonusFactor = 0.0f;
gpu::D3DBaseTexture* g_compositeNoiseTexture = nullptr;

// The flags are bit sets: kClearAll holds the four bits of kClearColour and two more, and
// kResolveColourThenClearAll adds one bit to kResolveColourThenClear.
constexpr uint32_t kClearColour = 0xF;
constexpr uint32_t kClearAll = 0x3F;
constexpr uint32_t kResolveColourThenClear = 0x100;
constexpr uint32_t kResolveDepthFirstSample = 0x14;
constexpr uint32_t kResolveColourThenClearAll = 0x300;
constexpr uint32_t kStencilClear = 0xFF;
constexpr uint32_t kFillWireframe = 0x25;
constexpr uint32_t kFillSolid = 0;
constexpr uint32_t kSmokeBlend = 0x01010706u;  // colour alpha-blended, alpha added
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 2;
constexpr uint32_t kFilterPoint = 0;
constexpr uint32_t kFilterLinear = 1;
// Fixes the register layout of the blur shader's constants: offsets take registers 0 to 15 and
// weights 16 to 31.
constexpr uint32_t kBlurTaps = 16;

gpu::D3DDevice* Device() { return Display().device; }

// Null rectangles mean the whole target: colour goes to zero in all channels, depth to the far
// value 1 and stencil to 0xFF.
void Clear(uint32_t flags) {
  gpu::D3DDevice_Clear(Device(), 0, nullptr, flags, 0x00000000u, 1.0f, kStencilClear, 0);
}

// Copies the bound target into the texture. The clear values match those of Clear, so a flag that
// also clears leaves the target as Clear would.
void Resolve(uint32_t flags, gpu::D3DBaseTexture* destination) {
  const float clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  gpu::D3DDevice_Resolve(Device(), flags, nullptr, destination, nullptr, 0, 0, clearColour, 1.0f,
                         kStencilClear, nullptr);
}

// A colour target with no depth-stencil surface, or with the one given.
void BindTarget(gpu::D3DSurface* target, gpu::D3DSurface* depth = nullptr) {
  gpu::D3DDevice_SetRenderTargetThunk(Device(), 0, target);
  // The default null detaches the previous pass's depth surface, so a full-screen pass never keeps
  // a depth surface of another target.
  gpu::D3DDevice_SetDepthStencilSurface(Device(), depth);
}

void SetPixelConstant(uint32_t reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  gpu::D3DDevice_SetPixelShaderConstantF(Device(), reg, v, 1);
}
void SetPixelConstant(uint32_t reg, float splat) {
  SetPixelConstant(reg, splat, splat, splat, splat);
}

void SetAddress(uint32_t sampler, uint32_t mode) {
  gpu::D3DDevice_SetSamplerState_AddressU(Device(), sampler, mode);
  gpu::D3DDevice_SetSamplerState_AddressV(Device(), sampler, mode);
}
void SetFilter(uint32_t sampler, uint32_t filter) {
  gpu::D3DDevice_SetSamplerState_MagFilter(Device(), sampler, filter);
  gpu::D3DDevice_SetSamplerState_MinFilter(Device(), sampler, filter);
}

void SetTexture(uint32_t sampler, gpu::D3DBaseTexture* texture) {
  // The last argument is a one-bit mask counted down from bit 31: sampler 0 gives 0x80000000,
  // sampler 2 gives 0x20000000.
  gpu::D3DDevice_SetTexture(Device(), sampler, texture, uint64_t{0x80000000u} >> sampler);
}

// Each row is one four-float shader register, so the arrays upload as they stand. Only the first
// two floats of an offset are used; rows left at zero carry no weight.
struct BlurTaps {
  float offsets[kBlurTaps][4];
  float weights[kBlurTaps][4];
};

// Both blurs draw into the same target and end in the same texture. The source is sampled from a
// resolved texture, not the target, which lets the second blur read blurTexture and then overwrite
// it here.
void DrawBlur(const BlurTaps& taps, gpu::D3DBaseTexture* source) {
  const RenderState& state = RenderStateRecord();
  BindTarget(Display().blurTarget);
  SetTexture(0, source);
  BindShaderSlot(SHADER_BLUR);
  SetBlendOpaque();
  gpu::D3DDevice_SetPixelShaderConstantF(Device(), 0, &taps.offsets[0][0], kBlurTaps);
  gpu::D3DDevice_SetPixelShaderConstantF(Device(), kBlurTaps, &taps.weights[0][0], kBlurTaps);
  DrawFullScreenQuad(0, static_cast<float>(state.blur.width),
                     static_cast<float>(state.blur.height));
  Resolve(kResolveColourThenClear, Display().blurTexture);
}

// Sixteen equal taps on a 4 x 4 grid of source texels around the pixel.
void RenderBoxBlur() {
  const auto& md = md::Data();
  // Offsets are in texture coordinates, so they are divided by the size of the image being
  // sampled, not of the blur target: on a source 1000 texels wide, one texel is 0.001.
  const SurfaceDesc& source = RenderStateRecord().scene;
  BlurTaps taps{};
  const float weight = md.kBoxBlurWeight * 1.0f;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float* offset = taps.offsets[4 * r + c];
      offset[0] =
          (static_cast<float>(c) - md.kBlurTapCentre) * 1.0f / static_cast<float>(source.width);
      offset[1] =
          (static_cast<float>(r) - md.kBlurTapCentre) * 1.0f / static_cast<float>(source.height);
      float* w = taps.weights[4 * r + c];
      w[0] = w[1] = w[2] = w[3] = weight;
    }
  }
  DrawBlur(taps, Display().sceneTexture);
}

// Normalised Gaussian taps inside a diamond of the threshold's radius; a threshold that would
// take more taps than the shader reads stops at the sixteenth.
void RenderGaussianBlur() {
  const auto& md = md::Data();
  const SurfaceDesc& source = RenderStateRecord().blur;
  BlurTaps taps{};
  uint32_t n = 0;
  float sum = 0.0f;
  for (int a = -2; a <= 2; ++a) {
    for (int b = -2; b <= 2; ++b) {
      // The test is on |a| + |b|: a threshold of 2 would admit 13 of the 25 positions, while 3
      // would admit 21 and bring the limit below into play.
      if (static_cast<float>(std::abs(a) + std::abs(b)) > md.kBlurTapThreshold) continue;
      // Keeps the writes inside the sixteen rows of taps.
      if (n == kBlurTaps) continue;
      float* offset = taps.offsets[n];
      offset[0] = static_cast<float>(a) * 1.0f / static_cast<float>(source.width);
      offset[1] = static_cast<float>(b) * 1.0f / static_cast<float>(source.height);
      const float weight =
          GaussianWeight(static_cast<float>(a), static_cast<float>(b), 1.0f) * 1.0f;
      float* w = taps.weights[n];
      w[0] = w[1] = w[2] = w[3] = weight;
      sum += w[0];
      ++n;
    }
  }
  // A negative threshold admits no tap and leaves the sum at zero, so this also guards the
  // division. Scaling by 1 / sum makes the weights add up to 1 and keeps the image's brightness; a
  // sum of 0.8 gives a scale of 1.25.
  if (n > 0) {
    const float scale = 1.0f / sum;
    for (uint32_t i = 0; i < n; ++i) {
      for (float& w : taps.weights[i]) w = w * scale * 1.0f;
    }
  }
  // Takes the box blur's result as its source, so RenderBoxBlur has to run first.
  DrawBlur(taps, Display().blurTexture);
}

// Combines six textures into the display target and leaves it there unresolved, so the backdrop
// layers can still be drawn over it.
void RenderComposite() {
  const auto& md = md::Data();
  const FrameSettings& settings = g_frameSettings;
  const RenderState& state = RenderStateRecord();
  DisplayTargets& d = Display();
  BindTarget(d.displayTarget);
  SetTexture(0, d.sceneTexture);
  SetTexture(1, d.sceneDepthTexture);
  SetTexture(2, d.blurTexture);
  SetTexture(3, d.smokeTexture);
  SetTexture(4, g_compositeNoiseTexture);
  SetTexture(5, d.rippleTexture);
  BindShaderSlot(SHADER_COMPOSITE);
  SetBlendOpaque();
  SetAddress(1, kAddressClamp);
  SetAddress(2, kAddressClamp);
  for (uint32_t sampler = 1; sampler <= 5; ++sampler) SetFilter(sampler, kFilterLinear);
  // The scale is inversely proportional to the width of the range: 0.25 to 0.75 gives twice the
  // numerator. The two ends must differ, or this divides by zero.
  SetPixelConstant(
      0, md.kCompositeScaleNumerator / (settings.compositeRangeHigh - settings.compositeRangeLow));
  SetPixelConstant(1, 1.0f - settings.compositeRangeLow * md.kCompositeCapScale);
  SetPixelConstant(2, g_bonusFactor);
  SetPixelConstant(3, g_gatedBonusFactor);
  DrawFullScreenQuad(0, static_cast<float>(state.display.width),
                     static_cast<float>(state.display.height));
  // DrawFullScreenQuad puts back samplers 0 and 1 only, so sampler 2 would stay clamped for later
  // passes without this.
  SetAddress(1, kAddressWrap);
  SetAddress(2, kAddressWrap);
}

// The outline's range: with two players, the half of the screen of a player whose meter alone
// is frozen is drawn without lines.
std::array<float, 4> OutlineMinMax() {
  // The first two values returned are the low and high ends of the range that gets lines; the last
  // two stay 0.
  const float a = 0.0f;
  const float b = 1.0f;
  const float h = md::Data().kMidpoint;
  // A variant of -1 skips the meters and gives the whole range.
  if (Session().twoPlayerVariant == -1) return {a, b, a, a};
  const bool frozen0 = GetPlayerMeterFrozen(0) != 0;
  const bool frozen1 = GetPlayerMeterFrozen(1) != 0;
  // Player 0 frozen alone gives 0 to the midpoint, player 1 alone the midpoint to 1. Both or
  // neither frozen falls through to the full range.
  if (frozen0 && !frozen1) return {a, h, a, a};
  if (frozen1 && !frozen0) return {h, b, a, a};
  return {a, b, a, a};
}

}  // namespace

FrameSettings& FrameConfig() { return g_frameSettings; }

// Overwrites every field, so earlier changes are lost. Before it runs, g_frameSettings holds
// zeros, which leave the composite chain and the overlay off.
void SetFrameSettingsFromImage(FrameSettings& settings) {
  const auto& md = md::Data();
  settings.debugWireframe = 0;
  settings.showGameOverlay = md.showGameOverlay;
  settings.compositeEnabled = md.compositeEnabled;
  settings.compositeRangeLow = md.compositeRangeLow;
  settings.compositeRangeHigh = md.compositeRangeHigh;
  settings.glowBase = md.glowBase;
  settings.glowBonus = md.glowBonus;
  settings.outlineColour = md.outlineColour;
}

// These accessors return references to the globals, so a value written through them is what the
// next pass reads.
float& BonusFactor() { return g_bonusFactor; }
float& GatedBonusFactor() { return g_gatedBonusFactor; }
gpu::D3DBaseTexture*& CompositeNoiseTexture() { return g_compositeNoiseTexture; }

// Depends only on the squared distance, so (1, 0) and (0, -1) weigh the same; the peak is at (0,
// 0). Sigma must not be zero. RenderGaussianBlur rescales the weights, so there the constant
// divisor cancels out.
float GaussianWeight(float x, float y, float sigma) {
  const auto& md = md::Data();
  return std::exp(-(x * x + y * y) / (md.kRandSpan * sigma * sigma)) /
         std::sqrt(md.kTwoPi * sigma * sigma);
}

// The caller binds target, shader, textures and blend first; this sets the states a pixel-space
// quad needs and then puts fixed values back, not the ones it found. Samplers 0 and 1 end up
// wrapping, so a caller that wants sampler 1 clamped must set it before each quad.
void DrawFullScreenQuad(uint8_t point, float width, float height) {
  gpu::D3DDevice* device = Device();
  gpu::D3DDevice_SetRenderState_ViewportEnable(device, 0);
  gpu::D3DDevice_SetRenderState_ZEnable(device, 0);
  gpu::D3DDevice_SetRenderState_HalfPixelOffset(device, 1);
  SetFilter(0, point != 0 ? kFilterPoint : kFilterLinear);
  SetAddress(0, kAddressClamp);
  // Each vertex is six floats, 24 bytes: position x, y, 0, 1, then the two texture coordinates.
  // Without a vertex block the draw is skipped, but the states below are still restored.
  if (auto* v = static_cast<float*>(gpu::D3DDevice_BeginVertices(device, 13, 4, 24))) {
    const float l = 0.0f;
    const float h = 1.0f;
    const float quad[4][6] = {{l, l, l, h, l, l},
                              {width, l, l, h, h, l},
                              {width, height, l, h, h, h},
                              {l, height, l, h, l, h}};
    std::memcpy(v, quad, sizeof(quad));
    gpu::D3DDevice_EndVertices(device);
  }
  if (point != 0) SetFilter(0, kFilterLinear);
  SetAddress(0, kAddressWrap);
  SetAddress(1, kAddressWrap);
  gpu::D3DDevice_SetRenderState_ViewportEnable(device, 1);
  gpu::D3DDevice_SetRenderState_ZEnable(device, 1);
  gpu::D3DDevice_SetRenderState_HalfPixelOffset(device, 0);
}

// Draws one quad per entry in a single batch, with whatever blend state the caller has set.
void DrawOverlay2D(const FadeList& list) {
  if (list.count == 0) return;
  BindShaderSlot(SHADER_OVERLAY_2D);
  auto* v = static_cast<float*>(gpu::D3DDevice_BeginVertices(Device(), 13, 4 * list.count, 20));
  if (v == nullptr) return;
  const Matrix& p = Game().projectionMatrix;
  const float scale = md::Data().kOverlayQuadScale;
  for (uint32_t i = 0; i < list.count; ++i) {
    const FadeEntry& e = list.entries[i];
    // The half height grows as the level falls: level 1 gives a quad of no size, 0.25 gives three
    // quarters of the scale, 0 the full scale.
    const float s = (1.0f - e.level) * scale;
    // The ratio of the projection's x and y scales keeps marks square on a wide screen: at 16:9 it
    // is 9/16, so s = 0.16 gives sx = 0.09.
    const float sx = s * (p.m[0][0] / p.m[1][1]);
    const float l = 0.0f;
    const float h = 1.0f;
    const float quad[4][5] = {{e.x - sx, e.y - s, l, l, e.level},
                              {e.x - sx, e.y + s, l, h, e.level},
                              {e.x + sx, e.y + s, h, h, e.level},
                              {e.x + sx, e.y - s, h, l, e.level}};
    // A quad is 4 vertices of 5 floats, so entry 3 starts at float 60. The fifth float passes the
    // level to the shader.
    std::memcpy(v + 20 * i, quad, sizeof(quad));
  }
  gpu::D3DDevice_EndVertices(Device());
}

uint32_t DrawTexturedOverlay(GameInstance& game) {
  gpu::D3DDevice* device = Device();
  gpu::D3DDevice_SetRenderState_AlphaBlendEnable(device, 0);
  SetTexture(0, game.overlayTexture);
  SetBlendAlpha();
  BindShaderSlot(SHADER_UI_SPRITE);
  // The timeline and its scene list can each be absent; the UI list is flushed regardless, and
  // after the scene nodes so that it lies over them.
  if (game.playTimeline != nullptr && game.playTimeline->sceneList != nullptr) {
    DeviceSpriteQuadSink sink(device);
    game.playTimeline->sceneList->DrawAll(CurrentSceneFrame(), sink);
  }
  FlushUIDrawList(UI());
  return 0;
}

void DrawGameOverlay() { DrawTexturedOverlay(Game()); }

// Reads the heights from rippleTexture while the ripple target is bound, so the heights must be
// resolved beforehand. The caller then resolves into the same texture, replacing heights with
// normals.
void RenderHeightToNormalPass() {
  const RenderState& state = RenderStateRecord();
  BindShaderSlot(SHADER_HEIGHT_TO_NORMAL);
  SetTexture(0, Display().rippleTexture);
  SetBlendOpaque();
  DrawFullScreenQuad(0, static_cast<float>(state.ripple.width),
                     static_cast<float>(state.ripple.height));
}

// Draws into whatever target is bound, at the given size; RenderFrame uses it for both the
// reflection and the scene.
void RenderOutlinePass(gpu::D3DBaseTexture* image, gpu::D3DBaseTexture* depth,
                       gpu::D3DBaseTexture* stencil, const SurfaceDesc& size) {
  const FrameSettings& settings = g_frameSettings;
  SetTexture(0, image);
  SetTexture(1, depth);
  SetTexture(2, stencil);
  BindShaderSlot(SHADER_OUTLINE);
  SetBlendOpaque();
  // Depth and stencil are read unfiltered, since a blend of two neighbouring values would belong
  // to neither surface.
  for (uint32_t sampler = 1; sampler <= 2; ++sampler) {
    SetAddress(sampler, kAddressClamp);
    SetFilter(sampler, kFilterPoint);
  }
  const float width = static_cast<float>(size.width);
  const float height = static_cast<float>(size.height);
  SetPixelConstant(0, 1.0f / width, 1.0f / height, 0.0f, 0.0f);
  SetPixelConstant(1, md::Data().kOutlineDepthScale);
  const std::array<float, 4>& line = settings.outlineColour;
  SetPixelConstant(2, line[0], line[1], line[2], line[3]);
  SetPixelConstant(3, g_bonusFactor);
  const std::array<float, 4> minMax = OutlineMinMax();
  SetPixelConstant(4, minMax[0], minMax[1], minMax[2], minMax[3]);
  DrawFullScreenQuad(1, width, height);
  // The quad restores neither the filters of these samplers nor the addressing of sampler 2, so
  // the loop does it for later passes.
  for (uint32_t sampler = 1; sampler <= 2; ++sampler) {
    SetAddress(sampler, kAddressWrap);
    SetFilter(sampler, kFilterLinear);
  }
}

// The order is fixed by blurTexture: the box blur fills it, the Gaussian blur reads and refills
// it, and the composite samples the result.
void RenderCompositeChain() {
  RenderBoxBlur();
  RenderGaussianBlur();
  RenderComposite();
}

void RenderDownsamplePass() {
  const RenderState& state = RenderStateRecord();
  BindTarget(Display().downsampleTarget);
  SetPixelConstant(0, md::Data().kDownsampleTexelScale * state.aspect, 0.0f, 0.0f, 0.0f);
  SetTexture(0, Display().compositeTexture);
  BindShaderSlot(SHADER_DOWNSAMPLE);
  SetBlendOpaque();
  DrawFullScreenQuad(0, static_cast<float>(state.downsample.width),
                     static_cast<float>(state.downsample.height));
}

// Sets no blend state of its own; in RenderFrame it inherits the opaque one from the downsample
// pass.
void RenderGlowPass() {
  const FrameSettings& settings = g_frameSettings;
  const RenderState& state = RenderStateRecord();
  BindTarget(Display().displayTarget);
  SetTexture(0, Display().compositeTexture);
  SetTexture(1, Display().downsampleTexture);
  BindShaderSlot(SHADER_GLOW);
  const float b = g_bonusFactor;
  // Interpolates from the base to the bonus value: base 1, bonus 3 and a factor of 0.25 give 1.5.
  SetPixelConstant(8, settings.glowBase[0] + (settings.glowBonus[0] - settings.glowBase[0]) * b);
  SetPixelConstant(9, settings.glowBase[1] + (settings.glowBonus[1] - settings.glowBase[1]) * b);
  DrawFullScreenQuad(0, static_cast<float>(state.display.width),
                     static_cast<float>(state.display.height));
}

void RenderFrame() {
  gpu::D3DDevice* device = Device();
  DisplayTargets& d = Display();
  const RenderState& state = RenderStateRecord();
  const FrameSettings& settings = g_frameSettings;
  GameInstance& game = Game();

  // Shares out the GPU's shader registers, 32 for vertex and 96 for pixel shaders, for the frame's
  // drawing; the even split comes back before presenting.
  gpu::D3DDevice_SetShaderGPRAllocation(device, 0, 32, 96);
  RenderNoisePass(NoiseImageRecord());

  BindTarget(d.rippleTarget);
  Clear(kClearColour);
  // Additive blending lets overlapping marks add up their heights.
  gpu::D3DDevice_SetBlendState(device, 0, kBlendAdditive);
  if (game.fadeList != nullptr) DrawOverlay2D(*game.fadeList);
  Resolve(kResolveColourThenClear, d.rippleTexture);
  RenderHeightToNormalPass();
  Resolve(kResolveColourThenClear, d.rippleTexture);

  BindTarget(d.smokeTarget);
  Clear(kClearColour);
  gpu::D3DDevice_SetBlendState(device, 0, kSmokeBlend);
  if (game.timedSystem != nullptr) game.timedSystem->Render();
  Resolve(kResolveColourThenClear, d.smokeTexture);

  // The coordinator has published this frame's particles; let it step the next while the
  // frame draws them.
  FrameSyncEventTable& events = FrameSyncEvents();
  // The wait has no time limit, so the frame stands here until the event is set. The signal has to
  // follow the wait, or the next step could start before this frame's output is ready.
  loom::kernel::WaitForSingleObject(events[kOutputReadyEvent].get(), loom::kernel::kInfinite);
  loom::kernel::SetEvent(events[kRenderDoneEvent].get());

  BindTarget(d.reflectionTarget, d.reflectionDepthSurface);
  Clear(kClearAll);
  RenderScene(1);
  DrawBackdropLayers(game, 1);
  // Depth is copied first because the colour resolve after it clears both surfaces; in the other
  // order the depth would be lost. The scene below follows the same rule.
  Resolve(kResolveDepthFirstSample, d.reflectionDepthTexture);
  Resolve(kResolveColourThenClearAll, d.reflectionTexture);

  // The outline reads depth and stencil as textures, so its target is bound again without a depth
  // surface. Its result replaces the plain image in the same texture.
  BindTarget(d.reflectionTarget);
  RenderOutlinePass(d.reflectionTexture, d.reflectionDepthTexture, d.reflectionStencilView,
                    state.reflection);
  Resolve(kResolveColourThenClear, d.reflectionTexture);

  if (settings.debugWireframe != 0) gpu::D3DDevice_SetRenderState_FillMode(device, kFillWireframe);
  BindTarget(d.sceneTarget, d.sceneDepthSurface);
  Clear(kClearAll);
  RenderScene(0);
  Resolve(kResolveDepthFirstSample, d.sceneDepthTexture);
  Resolve(kResolveColourThenClearAll, d.sceneTexture);
  // Solid fill must be back before the outline, or the full-screen quads would be drawn as lines
  // too.
  if (settings.debugWireframe != 0) gpu::D3DDevice_SetRenderState_FillMode(device, kFillSolid);

  BindTarget(d.sceneTarget);
  RenderOutlinePass(d.sceneTexture, d.sceneDepthTexture, d.sceneStencilView, state.scene);
  Resolve(kResolveColourThenClear, d.sceneTexture);

  // Switching this off skips only the refresh of compositeTexture; the downsample and glow passes
  // below read that texture either way.
  if (settings.compositeEnabled != 0) {
    RenderCompositeChain();
    DrawBackdropLayers(game, 0);
    Resolve(kResolveColourThenClear, d.compositeTexture);
  }

  RenderDownsamplePass();
  Resolve(kResolveColourThenClear, d.downsampleTexture);
  RenderGlowPass();
  SetBlendOpaque();
  // Takes compositeTexture, left by the glow pass, off sampler 0.
  SetTexture(0, nullptr);

  // Drawn straight into the display target that the glow pass left bound, so sprites and UI get no
  // blur or glow.
  if (settings.showGameOverlay != 0) {
    DrawGameOverlay();
    gpu::D3DDevice_SetRenderState_AlphaTestEnable(device, 0);
  }
  gpu::D3DDevice_SetShaderGPRAllocation(device, 0, 64, 64);
  PresentDisplayFrame(d);
}

}  // namespace game
