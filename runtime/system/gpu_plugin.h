// runtime/system: GPU plug-ins by name. The runtime has one, "xenos"; the name is what the
// `gpu_plugin` flag and the title give.
#pragma once

#include <memory>
#include <string_view>

#include "runtime/system/graphics_system.h"

namespace loom::system {

// A new graphics system of the named plug-in (not yet set up), or null with an error line when no
// plug-in has that name. Names compare exactly. `graphics_api` is the host graphics interface
// asked for ("any" lets the plug-in choose).
std::unique_ptr<GraphicsSystem> LoadGpuPlugin(std::string_view plugin_name,
                                              std::string_view graphics_api);

}  // namespace loom::system
