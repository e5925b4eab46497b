// Captures the lines of one log category for the life of the object.
#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/kernel/log_category.h"

namespace loom::testing {

struct CapturedLine {
  spdlog::level::level_enum level;
  std::string text;
  std::string function;
};

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<CapturedLine> lines() {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size()),
                      msg.source.funcname ? msg.source.funcname : ""});
  }
  void flush_() override {}

 private:
  std::vector<CapturedLine> lines_;
};

class LogCapture {
 public:
  explicit LogCapture(const char* category,
                      spdlog::level::level_enum level = spdlog::level::trace)
      : logger_(kernel::CategoryLogger(category)),
        sink_(std::make_shared<CaptureSink>()),
        previous_level_(logger_->level()) {
    logger_->sinks().push_back(sink_);
    logger_->set_level(level);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(previous_level_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedLine> lines() const { return sink_->lines(); }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const CapturedLine& line : lines()) {
      out.push_back(line.text);
    }
    return out;
  }

 private:
  spdlog::logger* logger_;
  std::shared_ptr<CaptureSink> sink_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace loom::testing
