/*
 * Registers one text flag over a function-local string and reads it back by name through the flag
 * registry.
 */
#include "sdk/share/loomwork/gpu_plugin_flag.h"

#include "runtime/cvar/cvar.h"
#include "runtime/cvar/flag_text.h"

namespace loom {

namespace {

std::string& GpuPluginStorage() {
  static std::string value;
  return value;
}

}  // namespace

void RegisterGpuPluginFlag() {
  // The string is constructed while this initialiser runs, so at exit it is destroyed after the
  // registrar that refers to it.
  static cvar::FlagRegistrar gpu_plugin =
      cvar::FlagRegistrar(
          cvar::StorageFlagEntry("gpu_plugin", "GPU",
                                 "GPU emulation plugin to load at startup (e.g. 'xenos'); empty "
                                 "disables GPU emulation",
                                 GpuPluginStorage()))
          .lifecycle(cvar::lifecycle::kStartup);
}

std::string GpuPluginName() { return cvar::GetFlagByName("gpu_plugin"); }

}  // namespace loom
