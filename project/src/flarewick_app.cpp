#include "project/src/flarewick_app.h"

#include "project/generated/default/function_table.h"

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
}

}  // namespace fwk
