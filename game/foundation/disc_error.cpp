#include "game/foundation/disc_error.h"

#include <future>
#include <string>

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xam_ui.h"

namespace game {
namespace {

uint32_t g_mainThreadId = 0;

constexpr uint32_t kDiscErrorClearFlags = 15;       // all four colour targets
constexpr uint32_t kDiscErrorResolveFlags = 0x100;  // clear the colour after the copy
constexpr uint32_t kDiscErrorClearStencil = 255;

[[noreturn]] void WaitForTitleEnd() {
  std::promise<void> never;
  never.get_future().wait();
  std::_Exit(loom::kernel::kDirtyDiscExitStatus);  // not reached
}

}  // namespace

uint32_t& MainThreadId() { return g_mainThreadId; }

void ReportDiscError(std::string_view message) { DiscErrorLoop(message); }

void DiscErrorLoop(std::string_view failure) {
  namespace kernel = loom::kernel;
  if (kernel::GetCurrentThreadId() != MainThreadId()) kernel::XShowDirtyDiscErrorUI(0, failure);

  auto screen = kernel::CreateThread(
      0,
      [detail = std::string(failure)]() -> uint32_t { kernel::XShowDirtyDiscErrorUI(0, detail); },
      0);
  // Without a thread for the screen nothing would end the title: show it here instead.
  if (!screen) kernel::XShowDirtyDiscErrorUI(0, failure);
  kernel::CloseHandle(screen);

  DisplayTargets& display = Display();
  if (display.device == nullptr) WaitForTitleEnd();  // nothing to present on
  for (;;) PresentEmptyFrame(display);
}

void PresentEmptyFrame(DisplayTargets& display) {
  namespace gpu = loom::gpu;
  gpu::D3DDevice* device = display.device;
  gpu::D3DBaseTexture* frontBuffer = display.frontBuffers[display.frontBufferIndex % 3];
  const float clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  gpu::D3DDevice_Clear(device, 0, nullptr, kDiscErrorClearFlags, 0, 0.0f, 0, 0);
  gpu::D3DDevice_Resolve(device, kDiscErrorResolveFlags, nullptr, frontBuffer, nullptr, 0, 0,
                         clearColour, md::Data().kClearDepth, kDiscErrorClearStencil, nullptr);
  gpu::D3DDevice_BlockUntilIdle(device);
  gpu::D3DDevice_Swap(device, frontBuffer, nullptr);
  display.frontBufferIndex = (display.frontBufferIndex + 1) % 3;
}

}  // namespace game
