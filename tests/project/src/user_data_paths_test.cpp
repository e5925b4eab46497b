/*
 * Exercises the choices made before a run starts: where the saves and game data live, which old
 * logs go, and how the launcher is opened. The fixture builds a throwaway portable layout in a
 * temporary folder and records message boxes for comparison. A path case first puts files in
 * place, then calls ConfigurePortablePaths and compares its result with the paths filled in, the
 * boxes and the log lines. Folder locks outlive a call within the process, so cases that configure
 * paths more than once also depend on which folders this run already holds.
 */
#include "project/src/user_data_paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "project/src/launcher.h"
#include "runtime/filesystem/folder_lock.h"
#include "runtime/ui/message_box.h"
#include "tests/support/hostile_files.h"
#include "tests/support/log_capture.h"
#include "tests/support/per_case.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Owns copies of the strings, because the handler receives views that need not outlive its call.
struct Box {
  loom::ui::SimpleMessageBoxType type;
  std::string caption;
  std::string text;
};

class PathStepTest : public ::testing::Test {
 protected:
  PathStepTest()
      : boxes_handler_([this](loom::ui::SimpleMessageBoxType type, std::string_view caption,
                              std::string_view text) {
          boxes_.push_back({type, std::string(caption), std::string(text)});
        }) {}

  // One level below the temporary root, so that the launcher can be placed in its parent. The path
  // is only named here; Touch creates the folder when it writes something beneath it.
  std::filesystem::path Exe() const { return folder_.path() / "resources"; }
  // Missing parent folders are made first, and a file already there is overwritten. Binary mode
  // keeps line ends and byte order marks exactly as given, and the temporary stream closes within
  // the statement, so the content is complete on return.
  void Touch(const std::filesystem::path& path, std::string_view text = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // The one-byte default content is enough for ConfigurePortablePaths to answer kReady, so these
  // cases need no real module.
  void WithGameModule() { Touch(Exe() / "assets" / "default.xex"); }

  test::TempFolder folder_;
  std::vector<Box> boxes_;
  // Declared after boxes_ so that it is destroyed first: its callback writes into boxes_ through
  // the fixture and must not outlive it.
  loom::ui::ScopedMessageBoxHandler boxes_handler_;
};

TEST(ParseUserDataLocation, FirstLineAbsoluteAndNormal) {
  struct Case {
    std::string text;
    std::filesystem::path expected;
  };
  // The first case has a byte order mark, blanks on both sides and a second line, and only the
  // path between them is kept. In the second, "." goes, "a/.." cancels out and the double slash
  // collapses, which leaves /saves/b/c.
  const Case cases[] = {
      {"\xEF\xBB\xBF \t/saves/mine\t \r\n/other\n", "/saves/mine"},
      {"/saves/./a/../b//c\n", "/saves/b/c"},
      {"saves", ""},
      {"../escape", ""},
      {"   \t\r\n/second/line", ""},
      {"", ""},
      {"\xEF\xBB", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUserDataLocation(c.text), c.expected) << c.text;
  }
}

TEST_F(PathStepTest, KeepsTheFiveNewestLogs) {
  const std::filesystem::path logs = Exe() / "logs";
  // One clock reading serves all the files, so their ages differ by exact hours. Log 0 is the
  // newest and log 6 is six hours old, the reverse of the order in which they are created.
  const auto now = std::filesystem::file_time_type::clock::now();
  for (int i = 0; i < 7; ++i) {
    const std::filesystem::path log = logs / ("flarewick_" + std::to_string(i) + ".log");
    Touch(log);
    std::filesystem::last_write_time(log, now - std::chrono::hours(i));
  }
  // Each decoy misses one condition for being a log: the extension, the name's prefix, or being a
  // file and not a folder.
  const std::filesystem::path decoys[] = {logs / "flarewick_old.txt", logs / "other_1.log",
                                          logs / "flarewick_dir.log"};
  Touch(decoys[0]);
  Touch(decoys[1]);
  std::filesystem::create_directories(decoys[2]);
  for (const auto& decoy : decoys) {
    // At 100 hours the decoys are older than every real log, so a rotation that counted them would
    // remove them first.
    std::filesystem::last_write_time(decoy, now - std::chrono::hours(100));
  }
  RotateLogs(logs);
  for (int i = 0; i < 7; ++i) {
    // Logs 0 to 4 stay; 5 and 6, the two oldest, are gone.
    EXPECT_EQ(std::filesystem::exists(logs / ("flarewick_" + std::to_string(i) + ".log")), i < 5)
        << i;
  }
  for (const auto& decoy : decoys) EXPECT_TRUE(std::filesystem::exists(decoy)) << decoy;
  // A folder that does not exist must be tolerated: an exception here would fail the case.
  RotateLogs(folder_.path() / "no such folder");
}

TEST_F(PathStepTest, DefaultFolderReadmeAndGameData) {
  WithGameModule();
  loom::PathConfig paths;
  // Set beforehand to show that the call leaves this root as it was.
  paths.update_data_root = "/kept";
  ASSERT_EQ(ConfigurePortablePaths(nullptr, Exe(), paths), PortablePaths::kReady);
  EXPECT_EQ(paths.user_data_root, Exe() / "userdata");
  EXPECT_EQ(paths.cache_root, Exe() / "userdata" / "cache");
  EXPECT_EQ(paths.game_data_root, Exe() / "assets");
  EXPECT_EQ(paths.update_data_root, "/kept");
  EXPECT_TRUE(boxes_.empty());
  const std::string readme =
      test::ReadWholeFile(Exe() / "userdata" / "README - SAVE AND DLC LOCATIONS.txt");
  // Only the start and the end are compared, so the text between them can change without failing
  // this case. Line ends are CR LF throughout the compared parts.
  EXPECT_TRUE(readme.starts_with("Flarewick - Portable User Data\r\n" + std::string(39, '=') +
                                 "\r\n\r\nPLAYER 1 SAVE DATA\r\n  4E4D2017/profile/User/\r\n\r\n"))
      << readme;
  EXPECT_TRUE(readme.ends_with("move\r\nthe game, copy the entire Flarewick folder.\r\n"));
}

TEST_F(PathStepTest, Redirection) {
  WithGameModule();
  const std::filesystem::path saves = folder_.path() / "saves";
  std::filesystem::create_directories(saves);
  struct Case {
    std::string text;
    std::filesystem::path expected;
    bool warned;
  };
  // The folders "x" and "gone" are never created, so these paths work only once normalised:
  // "x/../saves" becomes the existing "saves", and "gone/../drive" becomes "drive", which is
  // missing and brings the warning. A relative path falls back to the default folder without a
  // box.
  const Case cases[] = {
      {"\xEF\xBB\xBF  " + saves.string() + "\t\nsecond", saves, false},
      {(folder_.path() / "x" / ".." / "saves").string(), saves, false},
      {"saves", Exe() / "userdata", false},
      {(folder_.path() / "gone" / ".." / "drive").string(), Exe() / "userdata", true},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    Touch(Exe() / "userdata-location.txt", c.text);
    loom::PathConfig paths;
    // The first two cases end in the same folder, and so do the last two, so a folder this run
    // already took must still be answered with kReady.
    ASSERT_EQ(ConfigurePortablePaths(nullptr, Exe(), paths), PortablePaths::kReady);
    EXPECT_EQ(paths.user_data_root, c.expected) << c.text;
    const std::string readme =
        test::ReadWholeFile(c.expected / "README - SAVE AND DLC LOCATIONS.txt");
    // The readme mentions the set-up choice only when the saves were redirected, not after a
    // fallback.
    EXPECT_EQ(readme.find("Save folder in setup") != std::string::npos, c.expected == saves);
    ASSERT_EQ(boxes_.size(), c.warned ? 1u : 0u) << c.text;
    if (c.warned) {
      EXPECT_EQ(boxes_[0].type, loom::ui::SimpleMessageBoxType::kWarning);
      EXPECT_EQ(boxes_[0].caption, "Flarewick");
      // The box names the normalised folder, without the "gone/.." that the file contains.
      EXPECT_EQ(boxes_[0].text, "Your save folder is not available:\n" +
                                    (folder_.path() / "drive").string() +
                                    "\n\nThe game will use the default save folder "
                                    "(resources\\userdata) this time. To use your save folder, "
                                    "close the game, reconnect its drive and open Flarewick.exe.");
    }
  }
  EXPECT_EQ(test::ReadWholeFile(Exe() / "userdata-location.txt"), cases[3].text)
      << "the redirection file is only read";
}

TEST_F(PathStepTest, MissingGameFiles) {
  loom::PathConfig paths;
  // A value given beforehand must survive the failure, as checked at the end.
  paths.game_data_root = "/given";
  EXPECT_EQ(ConfigurePortablePaths(nullptr, Exe(), paths), PortablePaths::kNoGameFiles);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].type, loom::ui::SimpleMessageBoxType::kHelp);
  EXPECT_EQ(boxes_[0].caption, "Game files required");
  EXPECT_EQ(boxes_[0].text,
            "Open Flarewick.exe in the portable root and select your original package.");
  EXPECT_EQ(paths.game_data_root, "/given");
}

// While another running game holds the user-data folder, the run is refused with a box that names
// the folder, before anything in it is written; once the other has gone, the folder is the run's.
TEST_F(PathStepTest, AUserDataFolderAnotherGameHoldsIsRefused) {
  WithGameModule();
  // The process keeps the lock of a folder it took for the rest of its life: a repeated run of
  // the case names a folder of its own.
  const std::filesystem::path user_data =
      folder_.path() / ("userdata-" + std::to_string(test::CaseSerial()));
  Touch(Exe() / "userdata-location.txt", user_data.string());
  std::filesystem::create_directories(user_data);
  std::unique_ptr<loom::filesystem::FolderLock> other;
  // The test plays the other game by taking the same lock file itself, before the run is
  // configured.
  ASSERT_EQ(loom::filesystem::LockFolder(user_data, std::string(kUserDataLockFile), other),
            loom::filesystem::FolderLockResult::kHeld);
  loom::PathConfig paths;
  EXPECT_EQ(ConfigurePortablePaths(nullptr, Exe(), paths), PortablePaths::kUserDataInUse);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].type, loom::ui::SimpleMessageBoxType::kError);
  EXPECT_THAT(boxes_[0].text,
              HasSubstr("already running with this save folder:\n" + user_data.string()));
  // The missing readme shows that the lock is tried before the folder is written to.
  EXPECT_FALSE(std::filesystem::exists(user_data / "README - SAVE AND DLC LOCATIONS.txt"));

  // Destroying the lock object releases the folder, which lets the second attempt succeed.
  other.reset();
  boxes_.clear();
  ASSERT_EQ(ConfigurePortablePaths(nullptr, Exe(), paths), PortablePaths::kReady);
  EXPECT_TRUE(boxes_.empty());
  // This run holds it now.
  EXPECT_EQ(loom::filesystem::LockFolder(user_data, std::string(kUserDataLockFile), other),
            loom::filesystem::FolderLockResult::kHeldElsewhere);
}

// A location file that is a folder or cannot be read is named in a warning and the saves stay
// beside the executable, as without one; an empty one is no redirection.
TEST_F(PathStepTest, ALocationFileThatCannotBeReadKeepsTheDefaultFolder) {
  WithGameModule();
  for (const test::HostileFile kind : test::kHostileFiles) {
    SCOPED_TRACE(test::HostileFileName(kind));
    const std::filesystem::path location = Exe() / "userdata-location.txt";
    test::MakeHostileFile(location, kind);
    // Made anew for each kind of file, so that one kind's warning is not counted against the next.
    test::CategoryCapture core("core", spdlog::level::warn);
    loom::PathConfig paths;
    ASSERT_EQ(ConfigurePortablePaths(nullptr, Exe(), paths), PortablePaths::kReady);
    EXPECT_EQ(paths.user_data_root, Exe() / "userdata");
    // The warning goes to the log alone; unlike a missing save folder, this opens no box.
    EXPECT_TRUE(boxes_.empty());
    if (kind == test::HostileFile::kEmpty) {
      EXPECT_THAT(core.Texts(), ::testing::IsEmpty());
    } else {
      EXPECT_THAT(core.Texts(), ElementsAre(HasSubstr(location.string())));
    }
  }
}

// A user data folder that cannot be made: one warning says nothing will be kept this run.
TEST_F(PathStepTest, AUserDataFolderThatCannotBeMadeSaysNothingWillBeSaved) {
  WithGameModule();
  // A plain file already has the folder's name, so creating the folder fails whatever the user's
  // rights are.
  Touch(Exe() / "userdata", "a file where the folder belongs");
  test::CategoryCapture core("core", spdlog::level::warn);
  loom::PathConfig paths;
  // The failure is not fatal: the game still starts.
  ASSERT_EQ(ConfigurePortablePaths(nullptr, Exe(), paths), PortablePaths::kReady);
  EXPECT_THAT(core.Texts(), ElementsAre(HasSubstr("nothing will be saved this run")));
  EXPECT_EQ(core.Lines()[0].level, spdlog::level::warn);
}

// Without the game module the log says where it was looked for.
TEST_F(PathStepTest, MissingGameFilesNameTheFolderLookedIn) {
  test::CategoryCapture core("core", spdlog::level::warn);
  loom::PathConfig paths;
  EXPECT_EQ(ConfigurePortablePaths(nullptr, Exe(), paths), PortablePaths::kNoGameFiles);
  EXPECT_THAT(core.Texts(), ElementsAre(HasSubstr("default.xex was looked for in " +
                                                  (Exe() / "assets").string())));
}

// The launcher is a script that writes its arguments and working folder.
TEST_F(PathStepTest, LauncherHandOff) {
  const std::filesystem::path record = folder_.path() / "launched.txt";
  std::vector<std::string> started;
  int closes = 0;
  // Starts nothing: it records the program, working folder and arguments as one line and reports
  // success.
  const ProcessStarter fake = [&](const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments,
                                  const std::filesystem::path& working_folder) {
    std::string line = program.string() + " in " + working_folder.string() + ":";
    for (const std::string& argument : arguments) line += " " + argument;
    started.push_back(line);
    return true;
  };
  const auto close = [&closes] { ++closes; };

  // Outside a portable folder: the box, no start, the game stays.
  for (const char* caption : {"Download Content", "Run Setup", "Check for Updates"}) {
    EXPECT_EQ(LaunchFromExecutableFolder(Exe(), "--setup", caption, false, 42, fake, close),
              LaunchResult::kNoLauncher);
  }
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[1].caption, "Run Setup");
  EXPECT_EQ(boxes_[1].text, "Use the complete single-launcher portable build for this option.");
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(closes, 0);

  // The launcher belongs in the parent of the executable's folder, which is also the working
  // folder it is started with.
  const std::filesystem::path launcher = folder_.path() / "Flarewick.exe";
  Touch(launcher, "#!/bin/sh\necho \"$PWD $*\" > \"" + record.string() + "\"\n");
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
  // Drops the three boxes of the refused calls, so that the later counts begin at zero.
  boxes_.clear();
  EXPECT_EQ(LaunchFromExecutableFolder(Exe(), "--dlc", "Download Content", true, 42, fake, close),
            LaunchResult::kStarted);
  EXPECT_EQ(LaunchFromExecutableFolder(Exe(), "--setup", "Run Setup", false, 42, fake, close),
            LaunchResult::kStarted);
  // With the flag true, process 42 is passed as --game-pid and the game goes on. With it false,
  // the launcher gets --wait-pid and the close callback runs.
  EXPECT_THAT(started, ElementsAre(launcher.string() + " in " + folder_.path().string() +
                                       ": --dlc --game-pid=42",
                                   launcher.string() + " in " + folder_.path().string() +
                                       ": --setup --wait-pid=42"));
  EXPECT_EQ(closes, 1) << "only the set-up closes the game";
  EXPECT_TRUE(boxes_.empty());

  // Stands for a launcher that is present but does not start.
  const ProcessStarter failing = [](const auto&, const auto&, const auto&) { return false; };
  EXPECT_EQ(LaunchFromExecutableFolder(Exe(), "--setup", "Run Setup", false, 42, failing, close),
            LaunchResult::kFailed);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].type, loom::ui::SimpleMessageBoxType::kError);
  EXPECT_EQ(boxes_[0].text, "Could not open the portable launcher.");
  // Still one from the earlier set-up: a failed start must not close the game.
  EXPECT_EQ(closes, 1);
  // This is the real starter, not a fake; a missing program must give false.
  EXPECT_FALSE(StartProcess(folder_.path() / "missing.exe", {"--dlc"}, folder_.path()));
}

}  // namespace
}  // namespace fwk
