// project/src: the port's application, FlarewickApp: the framework's LoomApp with the game image
// of Flarewick and the application id "flarewick". Once the runtime is set up it installs the
// title's start-up and, when exit_after_frames asks for it, the end of the title after that many
// frames of the game's frame loop; every other hook keeps the framework's default for now.
#pragma once

#include <memory>

#include "project/generated/default/flarewick_init.h"
#include "runtime/runtime.h"
#include "sdk/share/loomwork/loom_app.h"

namespace fwk {

// The game image: code from 0x82060000 (0x136B0C bytes) in the 0x320000-byte image at
// 0x82000000, the port's function table, no guest C run-time heap, no kernel hook.
loom::PPCImageInfo FlarewickImageInfo();

class FlarewickApp final : public loom::LoomApp {
 public:
  static constexpr std::string_view kName = "flarewick";

  explicit FlarewickApp(loom::ui::WindowedAppContext& app_context);

 protected:
  void OnPostSetup() override;

 private:
  void InstallFrameLoopExit();

  std::unique_ptr<TitleStartup> title_startup_;
};

}  // namespace fwk
