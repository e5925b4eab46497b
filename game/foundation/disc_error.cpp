#include "game/foundation/disc_error.h"

#include <future>
#include <string>

#include "game/foundation/display_targets.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xam_ui.h"

namespace game {
namespace {

uint32_t g_mainThreadId = 0;

constexpr uint32_t kDiscErrorClearFlags = 15;  // all four colour targets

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
  loom::gpu::D3DDevice_Clear(display.device, 0, nullptr, kDiscErrorClearFlags, 0, 0.0f, 0, 0);
  PresentDisplayFrame(display);
}

}  // namespace game
