// runtime/core_log.h: the "core" log category for the loader and the module data, in one place.
// The category is the "core" spdlog logger when one is registered, else spdlog's default logger,
// so early code and tests log somewhere before the logging set-up exists.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace loom {

inline std::shared_ptr<spdlog::logger> CoreLogger() {
  std::shared_ptr<spdlog::logger> logger = spdlog::get("core");
  return logger ? logger : spdlog::default_logger();
}

}  // namespace loom
