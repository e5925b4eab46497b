// runtime/cvar/report.h: where the flag layer's own log lines go. One place, so that the layer can
// follow the runtime's log categories without touching its callers.
#pragma once

#include <string_view>

namespace loom::cvar {

// A problem the user should see: a refused value, an unknown flag, a file that cannot be read.
void ReportWarning(std::string_view message);
// Detail for whoever is tracing start-up: values a higher-ranked source kept, and the like.
void ReportDebug(std::string_view message);

}  // namespace loom::cvar
