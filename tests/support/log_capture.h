// tests/support/log_capture.h: sinks that keep the lines they get, for tests that check what was
// logged. CaptureSink takes every line of every category; CategoryCapture takes one category's
// lines while it lives, with that category opened down to a given level meanwhile.
#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/logging/logging.h"

namespace fwk::test {

// Owns copies of its texts, since spdlog's message merely points at memory that need not outlast
// the logging call.
struct CapturedLine {
  std::string category;
  spdlog::level::level_enum level;
  std::string text;
  std::string file;
  int line;
  std::string function;
};

inline std::vector<std::string> TextsOf(const std::vector<CapturedLine>& lines) {
  std::vector<std::string> texts;
  for (const CapturedLine& line : lines) {
    texts.push_back(line.text);
  }
  return texts;
}

// The base class locks mutex_ around sink_it_, and Lines takes the same mutex, so a test may read
// while other threads log. The mutex is not recursive: sink_it_ must not call Lines.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<CapturedLine> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> Texts() { return TextsOf(Lines()); }

 protected:
  // Keeps the bare payload, without a formatter's pattern. The name and payload are views with a
  // length, hence the copies by range; a missing source file or function becomes an empty string.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                      std::string(msg.payload.begin(), msg.payload.end()),
                      msg.source.filename != nullptr ? msg.source.filename : "", msg.source.line,
                      msg.source.funcname != nullptr ? msg.source.funcname : ""});
  }
  void flush_() override {}

 private:
  std::vector<CapturedLine> lines_;
};

class CategoryCapture {
 public:
  // The initialisers run in the order the members are declared, so logger_ must stay ahead of
  // previous_level_, and the old level is read before set_level replaces it.
  explicit CategoryCapture(std::string category,
                           spdlog::level::level_enum level = spdlog::level::trace)
      : category_(std::move(category)),
        logger_(loom::logging::GetLoggerRaw(category_)),
        previous_level_(logger_->level()),
        sink_(std::make_shared<CaptureSink>()) {
    logger_->set_level(level);
    loom::logging::AddSink(sink_, loom::logging::EarlyLines::kSkip);
  }
  // Undoes the constructor's steps through the unowned logger_ pointer, so the logger has to
  // outlive this object.
  ~CategoryCapture() {
    loom::logging::RemoveSink(sink_);
    logger_->set_level(previous_level_);
  }
  // A copy would remove the sink and restore the level a second time.
  CategoryCapture(const CategoryCapture&) = delete;
  CategoryCapture& operator=(const CategoryCapture&) = delete;

  // The sink may hold other categories' lines, so they are filtered here. Moving out of them is
  // harmless: the sink's Lines returns a copy, and repeated calls still see everything.
  std::vector<CapturedLine> Lines() const {
    std::vector<CapturedLine> mine;
    for (CapturedLine& line : sink_->Lines()) {
      if (line.category == category_) {
        mine.push_back(std::move(line));
      }
    }
    return mine;
  }
  std::vector<std::string> Texts() const { return TextsOf(Lines()); }

 private:
  std::string category_;
  spdlog::logger* logger_;
  spdlog::level::level_enum previous_level_;
  std::shared_ptr<CaptureSink> sink_;
};

}  // namespace fwk::test
