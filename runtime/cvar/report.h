// runtime/cvar/report.h: where the flag layer's own log lines go (the "core" category), with the
// call site of the report.
#pragma once

#include <source_location>
#include <string_view>

namespace loom::cvar {

// A problem the user should see: a refused value, an unknown flag, a file that cannot be read.
void ReportWarning(std::string_view message,
                   const std::source_location& where = std::source_location::current());
// Detail for whoever is tracing start-up: values a higher-ranked source kept, and the like.
void ReportDebug(std::string_view message,
                 const std::source_location& where = std::source_location::current());

}  // namespace loom::cvar
