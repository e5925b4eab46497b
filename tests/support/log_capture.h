// tests/support/log_capture.h: the lines one log category writes while the object lives, with
// that category opened down to a given level meanwhile.
#pragma once

#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/logging/logging.h"
#include "tests/runtime/logging/capture_sink.h"

namespace fwk::test {

class CategoryCapture {
 public:
  explicit CategoryCapture(std::string category,
                           spdlog::level::level_enum level = spdlog::level::trace)
      : category_(std::move(category)),
        logger_(loom::GetLoggerRaw(category_)),
        previous_level_(logger_->level()),
        sink_(std::make_shared<CaptureSink>()) {
    logger_->set_level(level);
    loom::AddSink(sink_);
  }
  ~CategoryCapture() {
    loom::RemoveSink(sink_);
    logger_->set_level(previous_level_);
  }
  CategoryCapture(const CategoryCapture&) = delete;
  CategoryCapture& operator=(const CategoryCapture&) = delete;

  std::vector<CapturedLine> Lines() const {
    std::vector<CapturedLine> mine;
    for (CapturedLine& line : sink_->Lines()) {
      if (line.category == category_) {
        mine.push_back(std::move(line));
      }
    }
    return mine;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const CapturedLine& line : Lines()) {
      texts.push_back(line.text);
    }
    return texts;
  }

 private:
  std::string category_;
  spdlog::logger* logger_;
  spdlog::level::level_enum previous_level_;
  std::shared_ptr<CaptureSink> sink_;
};

}  // namespace fwk::test
