// runtime/ui: the log lines the console overlay shows, from whatever captures them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace loom::ui {

struct LogLine {
  // spdlog's level number: 0 trace ... 5 critical.
  int level = 2;
  std::string logger_name;
  std::string text;
};

class LogLineSource {
 public:
  virtual ~LogLineSource() = default;
  // Appends, oldest first, the lines captured after the first `seen_total` lines that are still
  // held, and returns the number of lines captured so far. Called from the UI thread while
  // other threads go on logging.
  virtual uint64_t CopyLinesSince(uint64_t seen_total, std::vector<LogLine>& out) const = 0;
};

}  // namespace loom::ui
