/*
 * Builds the application object and publishes it in g_flarewickApp as a plain pointer, while
 * ownership goes to the caller's unique_ptr.
 */
#include "project/src/app_factory.h"

#include "project/src/flarewick_app.h"

namespace fwk {

void CreateFlarewickApp(std::unique_ptr<loom::ui::WindowedApp>& app,
                        loom::ui::WindowedAppContext& app_context) {
  auto flarewick = std::make_unique<FlarewickApp>(app_context);
  g_flarewickApp = flarewick.get();
  app = std::move(flarewick);
}

loom::AppFactory GetAppFactory() { return &CreateFlarewickApp; }

}  // namespace fwk
