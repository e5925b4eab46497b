// runtime/logging/local_time.h: a moment as the host's local calendar time, for the names of log
// files (local_time_posix.cpp, local_time_win.cpp).
#pragma once

#include <ctime>

namespace loom::logging {

std::tm HostLocalTime(std::time_t seconds);

}  // namespace loom::logging
