/*
 * Picks the graphics system by exact name, so "Xenos" or an empty name gets null; `graphics_api`
 * goes to the constructor as given, not examined here.
 */
#include "runtime/system/gpu_plugin.h"

#include "runtime/logging/logging.h"
#include "runtime/system/xenos_graphics_system.h"

namespace loom::system {

std::unique_ptr<GraphicsSystem> LoadGpuPlugin(std::string_view plugin_name,
                                              std::string_view graphics_api) {
  if (plugin_name == "xenos") {
    return std::make_unique<XenosGraphicsSystem>(graphics_api);
  }
  LOOM_LOG_ERROR("gpu", "No GPU plugin is named '{}' (the runtime has 'xenos')", plugin_name);
  return nullptr;
}

}  // namespace loom::system
