// sdk/share/loomwork/gpu_plugin_flag.h: the one flag the application framework registers itself:
// which GPU emulation plug-in presentation set-up loads.
#pragma once

#include <string>

namespace loom {

// Registers `gpu_plugin` (group "GPU", text, default empty) with the default registry. Once per
// process, after the title's own flags; the flag is unregistered at exit.
void RegisterGpuPluginFlag();

// The flag's value: the plug-in's name, empty for no GPU emulation.
std::string GpuPluginName();

}  // namespace loom
