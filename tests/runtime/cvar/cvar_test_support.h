// tests/runtime/cvar/cvar_test_support.h: what the flag tests share: a fresh folder per test, a
// capture of the flag layer's log lines, and flags of every type over storage the test owns.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/registry.h"

namespace fwk::test {

class CvarTempFolder {
 public:
  CvarTempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = std::filesystem::path(FWK_BINARY_DIR) / "test_tmp" / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~CvarTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  CvarTempFolder(const CvarTempFolder&) = delete;
  CvarTempFolder& operator=(const CvarTempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path Write(std::string_view name, std::string_view text) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::string ReadCvarTestFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects every line the flag layer logs while it exists.
class FlagLogCapture {
 public:
  struct Line {
    spdlog::level::level_enum level;
    std::string text;
  };

  FlagLogCapture() : sink_(std::make_shared<Sink>()), previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("cvar_test", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(std::move(logger));
  }
  ~FlagLogCapture() { spdlog::set_default_logger(previous_); }
  FlagLogCapture(const FlagLogCapture&) = delete;
  FlagLogCapture& operator=(const FlagLogCapture&) = delete;

  std::vector<Line> Lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  // The warnings, the lines a user sees.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> warnings;
    for (const Line& line : Lines()) {
      if (line.level >= spdlog::level::warn) {
        warnings.push_back(line.text);
      }
    }
    return warnings;
  }
  void Clear() {
    std::lock_guard lock(sink_->lines_mutex);
    sink_->lines.clear();
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& message) override {
      std::lock_guard lock(lines_mutex);
      lines.push_back({message.level, std::string(message.payload.begin(), message.payload.end())});
    }
    void flush_() override {}
    std::mutex lines_mutex;
    std::vector<Line> lines;
  };

  std::shared_ptr<Sink> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

inline bool AnyLineContains(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(), [part](const std::string& line) {
    return line.find(part) != std::string::npos;
  });
}

// Puts every flag of the process's registry back to the value it had, so that tests that change
// them leave the next test (when a binary runs them all in one process) what it expects.
class DefaultFlagsRestorer {
 public:
  DefaultFlagsRestorer() {
    for (const loom::cvar::FlagEntry& entry : loom::cvar::Registry::Default().ListFlags()) {
      values_.emplace_back(entry.name, loom::cvar::Registry::Default().GetFlagByName(entry.name));
    }
  }
  ~DefaultFlagsRestorer() {
    for (const auto& [name, value] : values_) {
      loom::cvar::Registry::Default().SetFlagByName(name, value);
    }
  }
  DefaultFlagsRestorer(const DefaultFlagsRestorer&) = delete;
  DefaultFlagsRestorer& operator=(const DefaultFlagsRestorer&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> values_;
};

// A small set of flags of every type, over storage owned by the test, in a registry of its own.
struct TestFlags {
  bool toggle = false;
  int32_t count = 7;
  uint32_t size = 64;
  double ratio = 0.5;
  std::string label = "plain";
  std::string mode = "fast";

  explicit TestFlags(loom::cvar::Registry& registry) {
    using loom::cvar::StorageFlagEntry;
    registry.RegisterFlag(StorageFlagEntry("toggle", "Test/Switches", "a boolean", toggle));
    registry.RegisterFlag(StorageFlagEntry("count", "Test/Numbers", "an integer", count));
    registry.RegisterFlag(StorageFlagEntry("size", "Test/Numbers", "an unsigned integer", size));
    registry.RegisterFlag(StorageFlagEntry("ratio", "Test/Numbers", "a number", ratio));
    registry.RegisterFlag(StorageFlagEntry("label", "", "a text at the top level", label));
    auto mode_entry = StorageFlagEntry("mode", "Test", "a text with allowed values", mode);
    mode_entry.allowed_values = {"fast", "slow"};
    registry.RegisterFlag(std::move(mode_entry));
  }
};

}  // namespace fwk::test
