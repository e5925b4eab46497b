// A save killed at any moment leaves exactly one whole block behind. The parent starts this test
// binary again as a child that saves two alternating blocks for ever, and kills it with SIGKILL at
// each step of the atomic write (the child stops there and says so) and at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "runtime/filesystem/atomic_file.h"
#include "tests/runtime/profile/profile_test_support.h"
#include "tests/support/temp_folder.h"

namespace loom::profile {
namespace {

using namespace test;
namespace fs = std::filesystem;
using filesystem::AtomicWriteStage;

// These variables carry the parent's choices across exec. Without the root variable the child test
// skips itself, so an ordinary run of this binary never enters the endless save loop.
constexpr const char* kRootVariable = "FWK_PROFILE_KILL_ROOT";
constexpr const char* kStageVariable = "FWK_PROFILE_KILL_STAGE";
constexpr const char* kPipeVariable = "FWK_PROFILE_KILL_PIPE";
constexpr char kReady = 'R';
constexpr char kPaused = 'P';

// Both blocks are 564 bytes long and differ in every byte, so a file that is cut short, or that
// mixes the two, equals neither.
const std::string kBlockA(564, 'A');
const std::string kBlockB(564, 'B');

int g_childPipe = -1;
int g_pauseStage = -1;
// Stays false through the first save. That save must finish before any pause, so that a whole
// block is on disk and the ready byte comes before the paused byte.
bool g_armed = false;

void Say(char c) { (void)!write(g_childPipe, &c, 1); }

void PauseAtStage(AtomicWriteStage stage) {
  if (g_armed && static_cast<int>(stage) == g_pauseStage) {
    Say(kPaused);
    // pause() returns after a handled signal, so the loop keeps the child at this step until
    // SIGKILL ends it.
    for (;;) pause();
  }
}

// The child: runs only when the parent started it.
TEST(ProfileSaveChild, SavesAlternatingBlocksUntilKilled) {
  const char* root = std::getenv(kRootVariable);
  if (root == nullptr) GTEST_SKIP() << "started by ProfileKillTest only";
  g_childPipe = std::atoi(std::getenv(kPipeVariable));
  g_pauseStage = std::atoi(std::getenv(kStageVariable));
  filesystem::SetAtomicWriteStageHook(&PauseAtStage);
  ProfileServices services(root);
  for (uint64_t n = 0;; ++n) {
    ASSERT_EQ(WriteWithBlock(0, n % 2 == 0 ? kBlockA : kBlockB), system::kErrorSuccess);
    if (n == 0) {
      g_armed = true;
      Say(kReady);
    }
  }
}

// Starts the child on `root`, pausing at `stage` (-1: never), and kills it once it paused, or
// `delay` after it is ready.
void RunAndKill(const fs::path& root, int stage, std::chrono::microseconds delay) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    setenv(kRootVariable, root.c_str(), 1);
    setenv(kStageVariable, std::to_string(stage).c_str(), 1);
    // A descriptor from pipe() stays open across exec, so its number is still valid in the new
    // process image.
    setenv(kPipeVariable, std::to_string(fds[1]).c_str(), 1);
    const std::string filter = "--gtest_filter=ProfileSaveChild.*";
    execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails. _exit leaves without running the exit handlers and stream
    // flushes inherited from the parent.
    _exit(127);
  }
  // With the parent's own write end closed, a child that dies early makes read return 0 instead of
  // blocking for ever.
  close(fds[1]);
  char said = 0;
  ASSERT_EQ(read(fds[0], &said, 1), 1);
  EXPECT_EQ(said, kReady);
  if (stage >= 0) {
    ASSERT_EQ(read(fds[0], &said, 1), 1);
    EXPECT_EQ(said, kPaused);
  } else {
    std::this_thread::sleep_for(delay);
  }
  kill(child, SIGKILL);
  int status = 0;
  // Waiting until the child is gone means that nothing can still change the files when the caller
  // inspects them.
  waitpid(child, &status, 0);
  close(fds[0]);
  // A child that ended by itself, for example after a failed save, was not signalled and fails
  // here.
  EXPECT_TRUE(WIFSIGNALED(status));
}

void ExpectOneWholeBlockAndARecoveringSave(const fs::path& root) {
  const fs::path file = root / "4E4D2017" / "profile" / "User" / "63E83FFF";
  const std::string held = fwk::test::ReadWholeFile(file);
  EXPECT_TRUE(held == kBlockA || held == kBlockB) << held.size() << " bytes";

  // New services on the same root play the part of the next start after the kill.
  ProfileServices services(root);
  EXPECT_EQ(ReadStoredValue(0), held) << "the next load reads it";

  // The same length as the held block, because a file of another size would be moved to .bad,
  // which is checked below.
  const std::string next(564, 'C');
  EXPECT_EQ(WriteWithBlock(0, next), system::kErrorSuccess);
  EXPECT_EQ(fwk::test::ReadWholeFile(file), next);
  EXPECT_FALSE(fs::exists(filesystem::AtomicWriteTemporaryPath(file)));
  EXPECT_FALSE(fs::exists(file.string() + ".bad"));
}

TEST(ProfileKillTest, AKillAtEveryWriteStepLeavesOneWholeBlock) {
  for (const AtomicWriteStage stage : {AtomicWriteStage::kCreated, AtomicWriteStage::kWritten,
                                       AtomicWriteStage::kSynced, AtomicWriteStage::kRenamed}) {
    SCOPED_TRACE(static_cast<int>(stage));
    fwk::test::TempFolder temp;
    RunAndKill(temp.path(), static_cast<int>(stage), {});
    // After the rename the temporary name is gone, so only the three earlier steps can show it.
    if (stage != AtomicWriteStage::kRenamed) {
      EXPECT_TRUE(fs::exists(filesystem::AtomicWriteTemporaryPath(temp.path() / "4E4D2017" /
                                                                  "profile" / "User" / "63E83FFF")))
          << "the child stopped inside the write";
    }
    ExpectOneWholeBlockAndARecoveringSave(temp.path());
  }
}

TEST(ProfileKillTest, AKillAtARandomMomentLeavesOneWholeBlock) {
  // The fixed seed repeats the same sequence of delays, between 0 and 4,000 microseconds after the
  // ready byte.
  std::mt19937 random(20240501u);
  std::uniform_int_distribution<int> microseconds(0, 4000);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    fwk::test::TempFolder temp;
    RunAndKill(temp.path(), -1, std::chrono::microseconds(microseconds(random)));
    ExpectOneWholeBlockAndARecoveringSave(temp.path());
  }
}

}  // namespace
}  // namespace loom::profile
