/*
 * Keeps the one shared set of display targets and turns render target 0 into a shown frame. The
 * order of a present matters: the device must finish the resolve before the texture it fills is
 * swapped.
 */
#include "game/foundation/display_targets.h"

#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

DisplayTargets g_displayTargets;

constexpr uint32_t kResolveThenClear = 0x100;
constexpr uint32_t kClearStencil = 255;

}  // namespace

DisplayTargets& Display() { return g_displayTargets; }

void PresentDisplayFrame(DisplayTargets& display) {
  namespace gpu = loom::gpu;
  gpu::D3DDevice* device = display.device;
  gpu::D3DBaseTexture* frontBuffer =
      display.frontBuffers[static_cast<size_t>(display.frontIndex % 3)];
  const float clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  gpu::D3DDevice_Resolve(device, kResolveThenClear, nullptr, frontBuffer, nullptr, 0, 0,
                         clearColour, md::Data().kClearDepth, kClearStencil, nullptr);
  gpu::D3DDevice_BlockUntilIdle(device);
  gpu::D3DDevice_Swap(device, frontBuffer, nullptr);
  // Starting from 0, three presents use buffers 0, 1 and 2 and bring the index back to 0.
  display.frontIndex = (display.frontIndex + 1) % 3;
}

}  // namespace game
