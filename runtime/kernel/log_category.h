// The spdlog logger of a named log category, registered on first use. Until the logging layer's
// category registry is in the build this is where the kernel, the processor support and the
// guest run-time support get their loggers; it is the one place to switch over.
#pragma once

#include <spdlog/logger.h>

namespace loom::kernel {

// Never null. The logger stays registered with spdlog (so sinks added to it, or to the name
// through spdlog::get, see its lines) for the rest of the process.
spdlog::logger* CategoryLogger(const char* name);

}  // namespace loom::kernel
