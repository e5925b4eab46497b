/*
 * Sizes and creates the render targets and textures the frame draws into. InitDisplay first
 * derives the surface sizes from the video mode, then creates the device, and only then the
 * textures, surfaces and stencil views, because the Make wrappers read the device from Display().
 * A required resource that comes back null ends the process through Required, whereas the wrappers
 * themselves hand the null to their callers. The sizes stay in one shared RenderState that
 * RenderStateRecord exposes.
 */
#include "game/render/display_setup.h"

#include <cstdlib>
#include <new>

#include "game/foundation/display_targets.h"
#include "game/render/render_state.h"
#include "game/render/renderer.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/d3d_resources.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

RenderState g_renderState;

constexpr uint32_t kTextureType2D = 3;
constexpr uint32_t kTextureTypeVolume = 17;
constexpr uint32_t kMaxDisplayWidth = 1280;
constexpr uint32_t kMaxDisplayHeight = 1024;
constexpr uint32_t kWidescreenLimitedHeight = 720;
constexpr uint32_t kMaxSceneWidth = 1024;
constexpr uint32_t kMaxSceneHeight = 512;
// Codes for the device's multisample setting, not sample counts: 1 stands for two samples and 2
// for four. Surfaces without multisampling pass 0.
constexpr uint32_t kTwoSamples = 1;
constexpr uint32_t kFourSamples = 2;
constexpr uint32_t kPresentImmediateThreshold = 100;

// The frame has no way to run without any of its targets: a resource the device cannot make
// ends the game here, naming it, rather than leaving a null a pass would bind later.
template <typename T>
T* Required(T* resource, const char* name) {
  if (resource == nullptr) {
    LOOM_LOG_CRITICAL("game", "The display set-up cannot create the {}", name);
    // abort runs no exit handlers, so the log is flushed by hand or the message could be lost.
    loom::logging::FlushLogging();
    std::abort();
  }
  return resource;
}

// The format is passed apart from the desc because a depth surface shares its colour target's size
// and sample setting but has its own format.
gpu::D3DSurface* RequiredTarget(const SurfaceDesc& desc, uint32_t format, uint32_t edramBase,
                                const char* name) {
  return Required(MakeRenderTarget(desc.width, desc.height, format, desc.multiSample, edramBase),
                  name);
}

gpu::D3DBaseTexture* RequiredTexture(const SurfaceDesc& desc, uint32_t format, const char* name) {
  return Required(MakeTexture2D(desc.width, desc.height, format), name);
}

// A colour header over a depth texture's memory, so a pass can read the stencil bytes. No
// header is no view: the outline pass then binds null.
gpu::D3DBaseTexture* MakeStencilView(const SurfaceDesc& size, gpu::D3DBaseTexture* depth) {
  auto* header = new (std::nothrow) gpu::D3DTexture();
  if (header == nullptr) return nullptr;
  // The header is laid out from address 0 with a row pitch of four bytes a texel, then moved onto
  // the depth memory below. It owns none of that memory, so the view is valid only as long as the
  // depth texture.
  gpu::XGSetTextureHeader(size.width, size.height, 1, 0, kStencilViewFormat, 0, 0, 0,
                          size.width * 4, header, nullptr, nullptr);
  gpu::XGOffsetBaseTextureAddress(header, depth->baseAddress & ~uintptr_t{0xFFF}, 0);
  return header;
}

}  // namespace

RenderState& RenderStateRecord() { return g_renderState; }

void RenderState::SetupFromVideoMode() {
  gpu::XVideoMode mode;
  gpu::XGetVideoMode(&mode);
  widescreen = mode.widescreen ? 1 : 0;
  uint32_t width = mode.displayWidth;
  uint32_t height = mode.displayHeight;
  // A 1920x1080 widescreen mode becomes 1280x720, and a 1600x1200 one that is not widescreen
  // becomes 1280x1024. A 1280x720 mode passes unchanged.
  if (width > kMaxDisplayWidth || (width == kMaxDisplayWidth && height > kMaxDisplayHeight)) {
    width = kMaxDisplayWidth;
    height = widescreen != 0 ? kWidescreenLimitedHeight : kMaxDisplayHeight;
  }
  // Width and height are limited separately, so a 1280x720 display gets a 1024x512 scene and a
  // 512x256 reflection; the scene's shape need not match the display's.
  const uint32_t sceneWidth = width < kMaxSceneWidth ? width : kMaxSceneWidth;
  const uint32_t sceneHeight = height < kMaxSceneHeight ? height : kMaxSceneHeight;
  display = {width, height, kColourFormat, 0};
  downsample = {width / 4, height / 4, kColourFormat, kFourSamples};
  reflection = {sceneWidth / 2, sceneHeight / 2, kColourFormat, kTwoSamples};
  blur = {width / 2, height / 2, kColourFormat, 0};
  smoke = {width / 4, height / 4, kColourFormat, 0};
  ripple = {width / 4, height / 4, kColourFormat, 0};
  scene = {sceneWidth, sceneHeight, kColourFormat, kTwoSamples};
  sceneDepthFormat = kDepthStencilFormat;
  reflectionDepthFormat = kDepthStencilFormat;
  // Taken from the limited display size, not the scene's: 1280 by 720 gives about 1.78.
  aspect = static_cast<float>(width) / static_cast<float>(height);
}

void InitDisplay() {
  RenderState& state = g_renderState;
  // Has to come first: the back buffer and the resources below take their sizes from this record.
  state.SetupFromVideoMode();

  gpu::D3DPresentParameters parameters;
  parameters.backBufferWidth = state.display.width;
  parameters.backBufferHeight = state.display.height;
  parameters.presentationInterval = 1;
  // The device is told to make no depth, back or front buffers of its own, since the code below
  // creates them.
  parameters.enableAutoDepthStencil = false;
  parameters.disableAutoBackBuffer = true;
  parameters.disableAutoFrontBuffer = true;
  parameters.ringBufferPrimarySize = 0x8000;
  parameters.ringBufferSecondarySize = 0x400000;
  parameters.ringBufferSegmentCount = 32;
  DisplayTargets& d = Display();
  gpu::Direct3D_CreateDevice(0, 1, nullptr, 1, &parameters, &d.device);
  Required(d.device, "Direct3D device");

  const SurfaceDesc& r = state.reflection;
  const SurfaceDesc& s = state.scene;
  // Each depth surface starts where its colour target ends: the colour target sits at EDRAM base
  // 0, and its size becomes the depth base, so the two do not overlap when bound together.
  const uint32_t reflectionEdram = gpu::XGSurfaceSize(r.width, r.height, r.format, r.multiSample);
  const uint32_t sceneEdram = gpu::XGSurfaceSize(s.width, s.height, s.format, s.multiSample);

  for (gpu::D3DBaseTexture*& frontBuffer : d.frontBuffers) {
    frontBuffer = RequiredTexture(state.display, kColourFormat, "front buffer");
  }
  d.compositeTexture = RequiredTexture(state.display, kColourFormat, "composite texture");
  d.sceneTexture = RequiredTexture(s, kColourFormat, "scene texture");
  d.downsampleTexture = RequiredTexture(state.downsample, kColourFormat, "downsample texture");
  d.reflectionTexture = RequiredTexture(r, kColourFormat, "reflection texture");
  d.sceneDepthTexture = RequiredTexture(s, state.sceneDepthFormat, "scene depth texture");
  d.reflectionDepthTexture =
      RequiredTexture(r, state.reflectionDepthFormat, "reflection depth texture");
  d.blurTexture = RequiredTexture(state.blur, kColourFormat, "blur texture");
  d.smokeTexture = RequiredTexture(state.smoke, kColourFormat, "smoke texture");
  d.rippleTexture = RequiredTexture(state.ripple, kColourFormat, "ripple texture");

  // The colour targets all start at base 0 and so share EDRAM; drawing to one can overwrite what
  // another left there unless it was copied out first.
  d.sceneTarget = RequiredTarget(s, s.format, 0, "scene target");
  d.sceneDepthSurface =
      RequiredTarget(s, state.sceneDepthFormat, sceneEdram, "scene depth surface");
  d.displayTarget = RequiredTarget(state.display, state.display.format, 0, "display target");
  d.downsampleTarget =
      RequiredTarget(state.downsample, state.downsample.format, 0, "downsample target");
  d.reflectionTarget = RequiredTarget(r, r.format, 0, "reflection target");
  d.reflectionDepthSurface =
      RequiredTarget(r, state.reflectionDepthFormat, reflectionEdram, "reflection depth surface");
  d.blurTarget = RequiredTarget(state.blur, state.blur.format, 0, "blur target");
  d.smokeTarget = RequiredTarget(state.smoke, state.smoke.format, 0, "smoke target");
  d.rippleTarget = RequiredTarget(state.ripple, state.ripple.format, 0, "ripple target");

  // Needs the depth textures created above, whose base addresses it reads. A null view is accepted
  // here.
  d.sceneStencilView = MakeStencilView(s, d.sceneDepthTexture);
  d.reflectionStencilView = MakeStencilView(r, d.reflectionDepthTexture);
  d.frontIndex = 0;

  gpu::D3DDevice_SetRenderState_PresentImmediateThreshold(d.device, kPresentImmediateThreshold);
}

gpu::D3DSurface* MakeRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                  uint32_t multiSample, uint32_t edramBase) {
  const gpu::D3DSurfaceParameters parameters{edramBase, 0, 0};
  return gpu::D3DDevice_CreateSurface(Display().device, width, height, format, multiSample,
                                      &parameters);
}

// Makes a single slice with a single mip level; MakeVolumeTexture leaves both to its caller.
gpu::D3DBaseTexture* MakeTexture2D(uint32_t width, uint32_t height, uint32_t format) {
  return gpu::D3DDevice_CreateTexture(Display().device, width, height, 1, 1, 0, format, 0,
                                      kTextureType2D);
}

gpu::D3DBaseTexture* MakeVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                       uint32_t levels, uint32_t format) {
  return gpu::D3DDevice_CreateTexture(Display().device, width, height, depth, levels, 0, format, 0,
                                      kTextureTypeVolume);
}

gpu::D3DVertexBuffer* MakeVertexBuffer(uint32_t length) {
  return gpu::D3DDevice_CreateVertexBuffer(Display().device, length, 0, 0);
}

gpu::D3DIndexBuffer* MakeIndexBuffer(uint32_t length, uint32_t format) {
  return gpu::D3DDevice_CreateIndexBuffer(Display().device, length, 0, format, 0);
}

// Each preset needs the device from InitDisplay and stays in force until another blend state is
// set.
void SetBlendOpaque() { gpu::D3DDevice_SetBlendState(Display().device, 0, kBlendOpaque); }
void SetBlendAdditive() { gpu::D3DDevice_SetBlendState(Display().device, 0, kBlendAdditive); }
void SetBlendAlpha() { gpu::D3DDevice_SetBlendState(Display().device, 0, kBlendAlpha); }

}  // namespace game
