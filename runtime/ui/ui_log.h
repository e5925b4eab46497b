// runtime/ui: where the window layer writes its log lines.
#pragma once

#include <spdlog/spdlog.h>

namespace loom::ui {

// The "ui" category once the logging set-up has registered it, spdlog's default logger before.
// Looked up on every call, so lines written before and after the set-up both land somewhere.
spdlog::logger& UiLogger();

}  // namespace loom::ui
