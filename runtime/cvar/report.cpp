/*
 * Both reporting functions add only a level and share one helper, which logs under the caller's
 * place instead of its own.
 */
#include "runtime/cvar/report.h"

#include "runtime/logging/logging.h"

namespace loom::cvar {

namespace {

void ReportFlagLine(spdlog::level::level_enum level, std::string_view message, const char* file,
                    int line, const char* function) {
  static spdlog::logger* const logger = logging::GetLoggerRaw("core");
  if (logger->should_log(level)) {
    // The message is an argument, not the format, so braces in a path or a flag's value stay plain
    // text.
    logger->log(spdlog::source_loc{file, line, function}, level, "{}", message);
  }
}

}  // namespace

void ReportWarning(std::string_view message, const char* file, int line, const char* function) {
  ReportFlagLine(spdlog::level::warn, message, file, line, function);
}

void ReportDebug(std::string_view message, const char* file, int line, const char* function) {
  ReportFlagLine(spdlog::level::debug, message, file, line, function);
}

}  // namespace loom::cvar
