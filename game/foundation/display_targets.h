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

struct DisplayTargets {
  loom::gpu::D3DDevice* device = nullptr;  // g_d3dDevice
  std::array<loom::gpu::D3DBaseTexture*, 3> frontBuffers{};
  uint32_t frontBufferIndex = 0;  // 0..2
  // The display-sized colour surface: render target 0 of the loading frames and of the last
  // passes of every frame.
  loom::gpu::D3DSurface* displayTarget = nullptr;
};

DisplayTargets& Display();

// One present of what render target 0 holds: resolved into front buffer [index] (clearing the
// target after the copy), the device waited for, that front buffer swapped, the index advanced.
void PresentDisplayFrame(DisplayTargets& display);

}  // namespace game
