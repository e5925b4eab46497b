// tests/runtime/cvar/cvar_test_support.h: what the flag tests share: a capture of the log lines
// and flags of every type over storage the test owns. (The test main puts the process registry
// back to its defaults after every case.)
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/registry.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace fwk::test {

// The flag layer's lines a user sees: "core" at warning level and above.
class FlagLogCapture : public CategoryCapture {
 public:
  FlagLogCapture() : CategoryCapture("core", spdlog::level::warn) {}
  std::vector<std::string> Warnings() const { return Texts(); }
};

inline bool AnyLineContains(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(), [part](const std::string& line) {
    return line.find(part) != std::string::npos;
  });
}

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
