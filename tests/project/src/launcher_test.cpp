/*
 * Checks how the game hands over to a portable launcher in the folder above its own: which
 * arguments the new process gets, when the game is asked to close and which message box explains a
 * failure. PortableRoot builds the folders with a shell script as the launcher; the script leaves
 * a file named started, which Started and NothingStarted look for. LauncherTest collects the
 * message boxes in boxes_, so a test can check both the process and what the player was told.
 */
#include "project/src/launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ui/message_box.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;

struct LauncherBox {
  std::string caption;
  std::string message;
};

// A portable root with the game's folder inside it and, when asked, a launcher beside that
// folder: a shell script that writes its arguments and working folder to a file.
class PortableRoot {
 public:
  explicit PortableRoot(bool withLauncher, bool executable = true) {
    game_ = folder_.path() / "Flarewick";
    fs::create_directories(game_);
    if (withLauncher) {
      // The script writes to started.tmp and renames it once both lines are in, so Started cannot
      // read a half-written file. The names are relative, so the file turns up in the root only if
      // the launcher runs with the root as its working folder.
      const fs::path launcher = folder_.WriteFile(
          std::string(kLauncherName),
          "#!/bin/sh\necho \"$@\" > started.tmp\npwd >> started.tmp\nmv started.tmp started\n");
      // Mode 0644 leaves the launcher in place but not runnable, which gives a failed start and
      // not a missing launcher.
      chmod(launcher.c_str(), executable ? 0755 : 0644);
    }
  }
  const fs::path& game() const { return game_; }

  // What the launcher wrote: its arguments, then its working folder; empty when it never ran.
  std::vector<std::string> Started() const {
    // The launcher is a process of its own, so this waits for its file, up to 500 times 10 ms,
    // about five seconds.
    const fs::path file = folder_.path() / "started";
    for (int i = 0; i < 500 && !fs::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool NothingStarted() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return !fs::exists(folder_.path() / "started");
  }
  // Symbolic links are resolved so that the path can equal the one the script's pwd prints.
  fs::path root() const { return fs::canonical(folder_.path()); }

 private:
  test::TempFolder folder_;
  fs::path game_;
};

class LauncherTest : public ::testing::Test {
 protected:
  std::vector<LauncherBox> boxes_;
  // The views are copied into strings because the boxes are read after the call has ended.
  // Declared after boxes_, the handler is gone before the list it writes to.
  loom::ui::ScopedMessageBoxHandler handler_{
      [this](loom::ui::SimpleMessageBoxType, std::string_view caption, std::string_view message) {
        boxes_.push_back({std::string(caption), std::string(message)});
      }};
};

TEST_F(LauncherTest, EachActionHandsTheLauncherItsOptionAndTheGamesId) {
  struct Case {
    LauncherAction action;
    std::string arguments;
    bool closes;
  };
  // Setup closes the game and gets its id as --wait-pid; the other two leave it running and pass
  // --game-pid. A fresh root for each case keeps an earlier started file from answering for this
  // launch.
  for (const Case& c : {Case{kRunSetup, "--setup --wait-pid=4321", true},
                        Case{kCheckForUpdates, "--updates --game-pid=4321", false},
                        Case{kDownloadContent, "--dlc --game-pid=4321", false}}) {
    SCOPED_TRACE(c.action.option);
    PortableRoot root(true);
    int closes = 0;
    EXPECT_EQ(
        LaunchFromExecutableFolder(root.game(), c.action.option, c.action.caption,
                                   c.action.keep_running, 4321, StartProcess, [&] { ++closes; }),
        LaunchResult::kStarted);
    const std::vector<std::string> started = root.Started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], c.arguments);
    EXPECT_EQ(fs::path(started[1]), root.root());
    EXPECT_EQ(closes, c.closes ? 1 : 0);
    EXPECT_TRUE(boxes_.empty());
  }
}

TEST_F(LauncherTest, AMissingOrBrokenLauncherIsExplainedInABoxWithTheActionsCaption) {
  for (const LauncherAction& action : {kRunSetup, kCheckForUpdates, kDownloadContent}) {
    SCOPED_TRACE(action.option);
    boxes_.clear();
    PortableRoot missing(false);
    int closes = 0;
    EXPECT_EQ(LaunchFromExecutableFolder(missing.game(), action.option, action.caption,
                                         action.keep_running, 1, StartProcess, [&] { ++closes; }),
              LaunchResult::kNoLauncher);
    PortableRoot broken(true, /*executable=*/false);
    EXPECT_EQ(LaunchFromExecutableFolder(broken.game(), action.option, action.caption,
                                         action.keep_running, 1, StartProcess, [&] { ++closes; }),
              LaunchResult::kFailed);
    EXPECT_EQ(closes, 0) << "the game closed though no launcher took over";
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].caption, action.caption);
    EXPECT_EQ(boxes_[0].message,
              "Use the complete single-launcher portable build for this option.");
    EXPECT_EQ(boxes_[1].caption, action.caption);
    EXPECT_EQ(boxes_[1].message, "Could not open the portable launcher.");
  }
}

TEST_F(LauncherTest, DownloadWithThePackInstalledOnlySaysSo) {
  PortableRoot root(true);
  // A working launcher is in place here, so it is the installed flag alone that stops the start.
  EXPECT_EQ(DownloadContentFromExecutableFolder(root.game(), true, 7, StartProcess),
            LaunchResult::kAlreadyInstalled);
  EXPECT_TRUE(root.NothingStarted());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Download Content");
  EXPECT_EQ(boxes_[0].message, "Glimmerset DLC is already installed.");

  boxes_.clear();
  EXPECT_EQ(DownloadContentFromExecutableFolder(root.game(), false, 7, StartProcess),
            LaunchResult::kStarted);
  EXPECT_THAT(root.Started(), ::testing::ElementsAre("--dlc --game-pid=7", root.root().string()));
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace fwk
