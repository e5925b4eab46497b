/*
 * Finds or builds the logger of a name under one lock, because spdlog's register_logger throws
 * when the name is already taken and two first callers must not both reach it.
 */
#include "runtime/kernel/log_category.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

namespace loom::kernel {

spdlog::logger* CategoryLogger(const char* name) {
  static std::mutex* const lock = new std::mutex;  // never destroyed: threads may log at exit
  std::lock_guard<std::mutex> guard(*lock);
  std::shared_ptr<spdlog::logger> logger = spdlog::get(name);
  if (!logger) {
    const auto& defaults = spdlog::default_logger()->sinks();
    // Shares the sinks the default logger has now; one added to that logger's list later does not
    // reach this logger.
    logger = std::make_shared<spdlog::logger>(name, defaults.begin(), defaults.end());
    spdlog::register_logger(logger);
  }
  return logger.get();
}

}  // namespace loom::kernel
