// project/src: the port's application factory, which the process entry asks for once.
#pragma once

#include <memory>

#include "sdk/share/loomwork/app_main.h"

namespace fwk {

// Makes the FlarewickApp for the context.
void CreateFlarewickApp(std::unique_ptr<loom::ui::WindowedApp>& app,
                        loom::ui::WindowedAppContext& app_context);

// CreateFlarewickApp.
loom::AppFactory GetAppFactory();

}  // namespace fwk
