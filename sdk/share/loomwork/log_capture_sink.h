// sdk/share/loomwork: the log sink behind the console overlay. Keeps the last 2,048 log lines
// in a ring, as formatted text without line ends; any thread may log while the UI thread reads.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/ui/log_line_source.h"

namespace loom {

class LogCaptureSink final : public spdlog::sinks::base_sink<std::mutex>, public ui::LogLineSource {
 public:
  static constexpr size_t kCapacity = 2048;

  // spdlog's default pattern, lines ended with "\r\n" (stripped again when captured).
  LogCaptureSink();

  // The captured lines, oldest first.
  std::vector<ui::LogLine> Lines() const;
  // Lines held (at most kCapacity), lines captured since creation, and the entry the next line
  // goes to.
  uint64_t count() const;
  uint64_t total() const;
  uint64_t write_index() const;

  uint64_t CopyLinesSince(uint64_t seen_total, std::vector<ui::LogLine>& out) const override;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  mutable std::mutex ring_mutex_;
  std::vector<ui::LogLine> ring_;
  uint64_t write_index_ = 0;
  uint64_t count_ = 0;
  uint64_t total_ = 0;
};

}  // namespace loom
