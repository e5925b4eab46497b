/*
 * Formats each log message and stores it in a fixed ring that readers copy from. The base sink's
 * mutex serialises the writers and the formatter, while a second mutex guards the ring and its
 * counters against readers. The running total gives each line a lasting number, from which its
 * place in the ring follows.
 */
#include "sdk/share/loomwork/log_capture_sink.h"

#include <spdlog/pattern_formatter.h>

#include <algorithm>

namespace loom {

LogCaptureSink::LogCaptureSink()
    : spdlog::sinks::base_sink<std::mutex>(
          std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\r\n")),
      ring_(kCapacity, ui::LogLine{spdlog::level::info, {}, {}}) {}

void LogCaptureSink::sink_it_(const spdlog::details::log_msg& msg) {
  std::string logger_name(msg.logger_name.data(), msg.logger_name.size());
  spdlog::memory_buf_t formatted;
  formatter_->format(msg, formatted);
  std::string text(formatted.data(), formatted.size());
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
    text.pop_back();
  }
  // Formatting is done before this lock, so a reader waits only for the entry to be stored.
  std::lock_guard lock(ring_mutex_);
  ui::LogLine& entry = ring_[write_index_];
  entry.level = static_cast<int>(msg.level);
  entry.logger_name = std::move(logger_name);
  entry.text = std::move(text);
  // After 2,050 lines the next entry is 2, the count stays at 2,048 and the total is 2,050; entry
  // 2 then holds the oldest line.
  write_index_ = (write_index_ + 1) % kCapacity;
  if (count_ < kCapacity) {
    ++count_;
  }
  ++total_;
}

std::vector<ui::LogLine> LogCaptureSink::Lines() const {
  std::vector<ui::LogLine> lines;
  CopyLinesSince(0, lines);
  return lines;
}

uint64_t LogCaptureSink::count() const {
  std::lock_guard lock(ring_mutex_);
  return count_;
}

uint64_t LogCaptureSink::total() const {
  std::lock_guard lock(ring_mutex_);
  return total_;
}

uint64_t LogCaptureSink::write_index() const {
  std::lock_guard lock(ring_mutex_);
  return write_index_;
}

uint64_t LogCaptureSink::CopyLinesSince(uint64_t seen_total, std::vector<ui::LogLine>& out) const {
  std::lock_guard lock(ring_mutex_);
  // Line k (counting from 0 since creation) sits at k modulo the capacity while it is held.
  uint64_t first = std::max(seen_total, total_ - count_);
  for (uint64_t k = first; k < total_; ++k) {
    out.push_back(ring_[k % kCapacity]);
  }
  return total_;
}

}  // namespace loom
