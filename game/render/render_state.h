// game/render/render_state.h: the display set-up record (g_renderState): the sizes and formats
// of the display and of the renderer's targets, chosen once from the video mode.
#pragma once

#include <cstdint>

namespace game {

struct SurfaceDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  uint32_t multiSample = 0;  // 0 none, 1 two samples, 2 four samples
};

struct RenderState {
  uint8_t widescreen = 0;  // 1 on a widescreen display
  SurfaceDesc display;
  SurfaceDesc downsample;
  SurfaceDesc reflection;
  SurfaceDesc blur;
  SurfaceDesc smoke;
  SurfaceDesc ripple;
  SurfaceDesc scene;
  uint32_t sceneDepthFormat = 0;
  uint32_t reflectionDepthFormat = 0;
  float aspect = 0.0f;  // display width over height

  // The sizes and formats for the console's video mode: a display wider than 1280, or 1280
  // wide and taller than 1024, is limited to 1280 x 720 (widescreen) or 1280 x 1024.
  void SetupFromVideoMode();
};

// Colour of every target and resolve texture; the stencil views read depth memory byte-swapped;
// 24-bit depth with 8-bit stencil.
constexpr uint32_t kColourFormat = 0x18280106u;
constexpr uint32_t kStencilViewFormat = 0x18280186u;
constexpr uint32_t kDepthStencilFormat = 0x2D200196u;

// g_renderState: zero until the display set-up fills it.
RenderState& RenderStateRecord();

}  // namespace game
