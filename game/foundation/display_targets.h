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
}  // namespace loom::gpu

namespace game {

struct DisplayTargets {
  loom::gpu::D3DDevice* device = nullptr;  // g_d3dDevice
  std::array<loom::gpu::D3DBaseTexture*, 3> frontBuffers{};
  uint32_t frontBufferIndex = 0;  // 0..2
};

DisplayTargets& Display();

}  // namespace game
