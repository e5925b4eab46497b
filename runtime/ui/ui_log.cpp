/*
 * Finds the logger by name on each call; the returned reference relies on spdlog's registry
 * keeping the logger alive.
 */
#include "runtime/ui/ui_log.h"

namespace loom::ui {

spdlog::logger& UiLogger() {
  if (auto logger = spdlog::get("ui")) {
    return *logger;
  }
  return *spdlog::default_logger_raw();
}

}  // namespace loom::ui
