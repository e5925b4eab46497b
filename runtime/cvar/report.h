// runtime/cvar/report.h: where the flag layer's own log lines go (the "core" category), with the
// call site of the report (the default arguments are filled in where the call is written).
#pragma once

#include <string_view>

namespace loom::cvar {

// A problem the user should see: a refused value, an unknown flag, a file that cannot be read.
void ReportWarning(std::string_view message, const char* file = __builtin_FILE(),
                   int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());
// Detail for whoever is tracing start-up: values a higher-ranked source kept, and the like.
void ReportDebug(std::string_view message, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE(), const char* function = __builtin_FUNCTION());

}  // namespace loom::cvar
