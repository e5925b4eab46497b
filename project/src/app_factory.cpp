#include "project/src/app_factory.h"

#include "project/src/flarewick_app.h"

namespace fwk {

void CreateFlarewickApp(std::unique_ptr<loom::ui::WindowedApp>& app,
                        loom::ui::WindowedAppContext& app_context) {
  app = std::make_unique<FlarewickApp>(app_context);
}

loom::AppFactory GetAppFactory() { return &CreateFlarewickApp; }

}  // namespace fwk
