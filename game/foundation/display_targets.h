// game/foundation/display_targets.h: the device and the display targets every present goes
// through: each present resolves render target 0 into front-buffer texture [index], swaps that
// texture and advances the index modulo 3. The display set-up fills them; the loading frames
// and the disc-error frames present through them.
#pragma once

#include <array>
#include <cstdint>

namespace loom::gpu {
class D3DDevice;
struct D3DBaseTexture;
struct D3DSurface;
}  // namespace loom::gpu

namespace game {

// The device (g_d3dDevice) and g_displayTargets: every display-sized target, depth surface and
// resolve texture of the frame, made once by the display set-up and never released. Each pass
// binds one colour surface at EDRAM offset 0 and resolves it before the next pass binds another.
struct DisplayTargets {
  loom::gpu::D3DDevice* device = nullptr;  // g_d3dDevice
  std::array<loom::gpu::D3DBaseTexture*, 3> frontBuffers{};
  loom::gpu::D3DBaseTexture* compositeTexture = nullptr;
  loom::gpu::D3DBaseTexture* sceneTexture = nullptr;
  loom::gpu::D3DBaseTexture* downsampleTexture = nullptr;
  loom::gpu::D3DBaseTexture* reflectionTexture = nullptr;
  loom::gpu::D3DBaseTexture* sceneDepthTexture = nullptr;
  // Headers over the depth textures' memory, read as colour; null when no header could be had.
  loom::gpu::D3DBaseTexture* sceneStencilView = nullptr;
  loom::gpu::D3DBaseTexture* reflectionDepthTexture = nullptr;
  loom::gpu::D3DBaseTexture* reflectionStencilView = nullptr;
  loom::gpu::D3DBaseTexture* blurTexture = nullptr;
  loom::gpu::D3DBaseTexture* smokeTexture = nullptr;
  loom::gpu::D3DBaseTexture* rippleTexture = nullptr;
  loom::gpu::D3DSurface* sceneTarget = nullptr;
  loom::gpu::D3DSurface* sceneDepthSurface = nullptr;
  // The display-sized colour surface: render target 0 of the loading frames and of the last
  // passes of every frame.
  loom::gpu::D3DSurface* displayTarget = nullptr;
  loom::gpu::D3DSurface* downsampleTarget = nullptr;
  loom::gpu::D3DSurface* reflectionTarget = nullptr;
  loom::gpu::D3DSurface* reflectionDepthSurface = nullptr;
  loom::gpu::D3DSurface* blurTarget = nullptr;
  loom::gpu::D3DSurface* smokeTarget = nullptr;
  loom::gpu::D3DSurface* rippleTarget = nullptr;
  // The front buffer the next present writes: 0..2, shared by every present of the game.
  int32_t frontIndex = 0;
};

DisplayTargets& Display();

// One present of what render target 0 holds: resolved into front buffer [index] (clearing the
// target after the copy), the device waited for, that front buffer swapped, the index advanced.
void PresentDisplayFrame(DisplayTargets& display);

}  // namespace game
