#include "project/src/flarewick_app.h"

#include "game/flow/game_main.h"
#include "game/foundation/display_targets.h"
#include "project/generated/default/function_table.h"
#include "runtime/cvar/runtime_flags.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/logging/logging.h"
#include "runtime/runtime.h"
#include "runtime/ui/windowed_app_context.h"

namespace fwk {

loom::PPCImageInfo FlarewickImageInfo() {
  loom::PPCImageInfo info;
  info.code_base = 0x82060000u;
  info.code_size = 0x136B0Cu;
  info.image_base = 0x82000000u;
  info.image_size = 0x320000u;
  info.function_table = GuestFunctionTable().data();
  info.guest_crt_heap = false;
  info.kernel_hook = nullptr;
  return info;
}

FlarewickApp::FlarewickApp(loom::ui::WindowedAppContext& app_context)
    : loom::LoomApp(app_context, kName, FlarewickImageInfo(), "") {}

void FlarewickApp::OnPostSetup() {
  title_startup_.reset();
  title_startup_ = std::make_unique<TitleStartup>(*runtime());
  InstallFrameLoopExit();
}

void FlarewickApp::InstallFrameLoopExit() {
  const uint32_t frames = loom::cvar::flags::ExitAfterFrames();
  if (frames == 0) {
    game::SetFrameLoopObserver({});
    return;
  }
  game::SetFrameLoopObserver([this, frames](uint64_t rendered) {
    if (rendered != frames) return;
    // Every frame handed to the device so far reaches the present target (and a frame dump)
    // before the title ends.
    loom::gpu::D3DDevice_BlockUntilIdle(game::Display().device);
    LOOM_LOG_INFO("core", "The frame loop has presented {} frames (exit_after_frames); ending the "
                  "title", rendered);
    app_context().CallInUIThreadDeferred([this] {
      runtime()->WaitForSaves("exit_after_frames");
      OnClosing();
    });
  });
}

}  // namespace fwk
