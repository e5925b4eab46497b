// A sink that keeps every line it gets, with its category, level and call site.
#pragma once

#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <string>
#include <vector>

namespace fwk::test {

// Holds its own strings, since the views in a spdlog message are good just for the duration of the
// sink call.
struct CapturedLine {
  std::string category;
  spdlog::level::level_enum level;
  std::string text;
  std::string file;
  int line;
  std::string function;
};

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<CapturedLine> Lines() {
    // The base class holds this same mutex around sink_it_, so the copy is never taken in the
    // middle of a line.
    std::lock_guard lock(mutex_);
    return lines_;
  }

  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    // Lines() takes the lock itself; locking here too would deadlock, as std::mutex is not
    // recursive.
    for (const CapturedLine& line : Lines()) {
      texts.push_back(line.text);
    }
    return texts;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // Calls without a source location carry null pointers, which become empty strings here.
    lines_.push_back({std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                      std::string(msg.payload.begin(), msg.payload.end()),
                      msg.source.filename != nullptr ? msg.source.filename : "", msg.source.line,
                      msg.source.funcname != nullptr ? msg.source.funcname : ""});
  }
  void flush_() override {}

 private:
  std::vector<CapturedLine> lines_;
};

}  // namespace fwk::test
