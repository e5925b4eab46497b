// tests/support/test_title.h: a title for driving the runtime and the framework in tests: a
// function table whose entry stands at the synthetic module's entry point and records what the
// module start-up hands it, and module files written from the synthetic module's description
// with changes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/cpu/ppc_context.h"
#include "runtime/runtime.h"
#include "tests/support/per_case.h"
#include "tools/common/synthetic_module.h"

namespace fwk::test {

// What the test title's entry saw and does; one per test case.
struct TestTitleRecord {
  std::mutex mutex;
  std::condition_variable changed;
  // "init:<name>" for each static initialiser that ran, then "entry".
  std::vector<std::string> calls;
  // Entries that have returned.
  int returned = 0;
  std::vector<std::string> arguments;
  uint32_t exit_code = 0;
  // While set, the entry waits for `release` before it returns.
  bool hold = false;
  bool release = false;

  void Record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    changed.notify_all();
  }
  // Waits until the entry has been called `count` times.
  void WaitForEntry(size_t count = 1) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] {
      return static_cast<size_t>(std::count(calls.begin(), calls.end(), "entry")) >= count;
    });
  }
  // Waits until `count` entries have returned.
  void WaitForReturns(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return returned >= count; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

inline TestTitleRecord& TestTitle() { return PerCase<TestTitleRecord>(); }

// argc in r3, the guest argument vector in r4; r3 at return is the exit code.
inline void TestTitleEntry(loom::cpu::PPCContext& ctx, uint8_t* base) {
  TestTitleRecord& title = TestTitle();
  std::vector<std::string> arguments;
  const uint32_t argc = static_cast<uint32_t>(ctx.r3);
  const uint32_t argv = static_cast<uint32_t>(ctx.r4);
  for (uint32_t i = 0; i < argc; ++i) {
    const uint32_t text = loom::memory::ReadBE32(base + argv + i * 4);
    arguments.emplace_back(reinterpret_cast<const char*>(base + text));
  }
  {
    std::unique_lock lock(title.mutex);
    title.arguments = std::move(arguments);
    title.calls.push_back("entry");
    title.changed.notify_all();
    title.changed.wait(lock, [&] { return !title.hold || title.release; });
    ctx.r3 = title.exit_code;
    ++title.returned;
    title.changed.notify_all();
  }
}

inline constexpr uint32_t kTestTitleEntry = tools::kSyntheticEntryPoint;

inline constexpr loom::cpu::PPCFuncMapping kTestTitleFunctions[] = {
    {kTestTitleEntry, TestTitleEntry},
    {0, nullptr},
};

// The synthetic module's image layout with the test title's functions.
inline loom::PPCImageInfo TestTitleImageInfo() {
  loom::PPCImageInfo info;
  info.code_base = tools::kSyntheticCodeBase;
  info.code_size = tools::kSyntheticCodeSize;
  info.image_base = tools::kSyntheticLoadAddress;
  info.image_size = tools::kSyntheticImageSize;
  info.function_table = kTestTitleFunctions;
  return info;
}

// The same layout with no function at the entry point (a table of one unrelated function).
inline void UnrelatedTestFunction(loom::cpu::PPCContext&, uint8_t*) {}
inline constexpr loom::cpu::PPCFuncMapping kNoEntryFunctions[] = {
    {tools::kSyntheticCodeBase + 0x100, UnrelatedTestFunction},
    {0, nullptr},
};

// The built synthetic game data folder (default.xex with title 4E4D2017).
inline std::filesystem::path SyntheticGameData() {
  return std::filesystem::path(FWK_GAMEDATA_DIR) / "assets";
}

// Writes the synthetic module, changed by `change`, as `file` below `folder`, stored as
// `storage` says.
inline std::filesystem::path WriteTestModule(
    const std::filesystem::path& folder,
    const std::function<void(tools::XexModuleLayout&)>& change = {},
    const std::string& file = "default.xex", const tools::XexStorage& storage = {}) {
  std::string problem;
  tools::XexModuleLayout layout = tools::SyntheticModuleLayout(problem);
  EXPECT_EQ(problem, "");
  if (change) {
    change(layout);
  }
  const std::vector<uint8_t> bytes = tools::WriteXex(layout, storage);
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / file;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace fwk::test
