// tests/support/test_main.cpp: the main of every test binary. ctest runs each suite in a process
// of its own (each case of the real executable alone), and a binary run whole (`./test_sdk`,
// `--gtest_repeat`, `--gtest_shuffle`) must give the same result, so every case starts from what
// a fresh process has: the flags at their defaults, logging as before any set-up, the environment
// variables as the binary found them. Fixtures reset what belongs to their layer (message boxes,
// the framework's immediate exit, per-case records).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>

#include "runtime/cvar/registry.h"
#include "runtime/logging/logging.h"
#include "tests/support/per_case.h"

extern char** environ;

// Running a binary by hand finds the same suppressions as ctest gives it.
extern "C" const char* __lsan_default_options() {
  return "suppressions=" FWK_SOURCE_DIR "/tests/lsan.supp";
}

// A pointer into a frame that has returned (a counter on a case's stack written by the fixture's
// teardown) is reported, not read from a stack slot that an optimised build has reused.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }

namespace fwk::test {
namespace {

std::atomic<uint64_t> g_caseSerial{0};

std::map<std::string, std::string> EnvironmentVariables() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const size_t equals = text.find('=');
    if (equals != std::string::npos) {
      variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
  }
  return variables;
}

// Puts the variables back as `wanted` has them: a case's setenv and unsetenv end with it.
void RestoreEnvironment(const std::map<std::string, std::string>& wanted) {
  const std::map<std::string, std::string> now = EnvironmentVariables();
  for (const auto& [name, value] : now) {
    if (wanted.find(name) == wanted.end()) {
      unsetenv(name.c_str());
    }
  }
  for (const auto& [name, value] : wanted) {
    if (const auto found = now.find(name); found == now.end() || found->second != value) {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

class FreshProcessPerCase final : public ::testing::EmptyTestEventListener {
 public:
  // GoogleTest has made the file that tells the binary's runner (cmake/run_test_binary.sh) a run
  // that ended early; a binary a case starts again (a child run of a few cases) must not remove
  // it when that run ends.
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    unsetenv("TEST_PREMATURE_EXIT_FILE");
    environment_ = EnvironmentVariables();
  }
  void OnTestStart(const ::testing::TestInfo&) override {
    g_caseSerial.fetch_add(1, std::memory_order_acq_rel);
  }
  // After the fixture is gone.
  void OnTestEnd(const ::testing::TestInfo&) override {
    loom::logging::ShutdownLogging();
    loom::cvar::Registry::Default().RestoreDefaults();
    RestoreEnvironment(environment_);
  }

 private:
  std::map<std::string, std::string> environment_ = EnvironmentVariables();
};

}  // namespace

uint64_t CaseSerial() { return g_caseSerial.load(std::memory_order_acquire); }

}  // namespace fwk::test

int main(int argc, char** argv) {
  // What ctest gives every case, unless the caller says otherwise: no display and no sound
  // device needed, one GL rasteriser thread.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "1", 0);
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new fwk::test::FreshProcessPerCase);
  return RUN_ALL_TESTS();
}
