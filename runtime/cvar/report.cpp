#include "runtime/cvar/report.h"

#include <spdlog/spdlog.h>

namespace loom::cvar {

void ReportWarning(std::string_view message) { spdlog::default_logger_raw()->warn("{}", message); }

void ReportDebug(std::string_view message) { spdlog::default_logger_raw()->debug("{}", message); }

}  // namespace loom::cvar
