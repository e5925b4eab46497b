#include "runtime/cvar/report.h"

#include "runtime/logging/logging.h"

namespace loom::cvar {

namespace {

void ReportFlagLine(spdlog::level::level_enum level, std::string_view message,
                    const std::source_location& where) {
  static spdlog::logger* const logger = GetLoggerRaw("core");
  if (logger->should_log(level)) {
    logger->log(spdlog::source_loc{where.file_name(), static_cast<int>(where.line()),
                                   where.function_name()},
                level, "{}", message);
  }
}

}  // namespace

void ReportWarning(std::string_view message, const std::source_location& where) {
  ReportFlagLine(spdlog::level::warn, message, where);
}

void ReportDebug(std::string_view message, const std::source_location& where) {
  ReportFlagLine(spdlog::level::debug, message, where);
}

}  // namespace loom::cvar
