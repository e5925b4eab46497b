// runtime/core_log.h: the "core" log category for the loader and the module data, in one place.
// A thin name for the logging layer's category, so that there is one way to reach a category.
#pragma once

#include "runtime/logging/logging.h"

namespace loom {

inline spdlog::logger* CoreLogger() { return GetLoggerRaw("core"); }

}  // namespace loom
