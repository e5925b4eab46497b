// cmake/run_test_binary.sh, which every test binary runs through: a binary whose case ends the
// process with status 0 before its other cases ran fails, and one that runs them all passes or
// fails as the binary did.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "FWK_RUNNER_CHILD";

// Cases that the runner's test starts in a process of their own; skipped in any other run.
TEST(RunnerChild, EndsTheProcessWithStatusZero) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "started by RunTestBinaryTest only";
  std::fflush(stdout);
  std::_Exit(0);
}

TEST(RunnerChild, Passes) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "started by RunTestBinaryTest only";
}

TEST(RunnerChild, Fails) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "started by RunTestBinaryTest only";
  ADD_FAILURE() << "failed on purpose";
}

struct ChildRun {
  int status = -1;
  std::string output;
};

// This binary run on the child cases `filter`, through the runner or not.
ChildRun RunChild(const std::string& filter, bool throughRunner) {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string runner =
      throughRunner ? "sh '" + std::string(FWK_SOURCE_DIR) + "/cmake/run_test_binary.sh' " : "";
  const std::string command = std::string(kChildVariable) + "=1 " + runner + "'" + self +
                              "' --gtest_filter='RunnerChild." + filter + "' 2>&1";
  ChildRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
    run.output.append(buffer, got);
  }
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(RunTestBinaryTest, ARunThatEndsBeforeItsCasesFailsAndAWholeRunKeepsItsStatus) {
  const ChildRun early = RunChild("*", true);
  EXPECT_NE(early.status, 0) << early.output;
  EXPECT_NE(early.output.find("before its cases were all run"), std::string::npos) << early.output;
  EXPECT_EQ(early.output.find("RunnerChild.Passes"), std::string::npos) << "the cases after it ran";
  EXPECT_EQ(RunChild("*", false).status, 0) << "without the runner the early end passes unseen";

  const ChildRun whole = RunChild("Passes", true);
  EXPECT_EQ(whole.status, 0) << whole.output;
  EXPECT_EQ(whole.output.find("before its cases"), std::string::npos) << whole.output;
  const ChildRun failing = RunChild("Fails", true);
  EXPECT_EQ(failing.status, 1) << failing.output;
  EXPECT_EQ(failing.output.find("before its cases"), std::string::npos) << failing.output;
}

}  // namespace
