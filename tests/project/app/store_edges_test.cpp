// The real executable where its stores meet the folders they live in: a portable folder deep in
// the player's folders, and a user-data folder moved away while the game runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/online/database_path.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// How many times `text` holds `part`.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A portable folder whose statistics database lies past the 512 bytes of path SQLite's own file
// layer takes: the run opens it as a file (no line says the boards are kept in memory), and the
// file it leaves is a database with the boards' table.
TEST(FlarewickStoreEdgesTest, APortableFolderDeepInTheFoldersKeepsItsStatistics) {
  test::TempFolder temp;
  fs::path root = temp.path();
  while (root.native().size() < 520) root /= "a-folder-of-the-players-own-folders";
  const fs::path program = MakePortableFolder(root, true);
  const fs::path database = root / "resources" / "userdata" / "4E4D2017" / "online.sqlite3";
  ASSERT_GT(database.native().size(), 560u);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path log = temp.path() / "flarewick.log";
  const int status = RunProgram(program, {"--log_file=" + log.string(), "--exit_after_frames=2"},
                                temp.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, Not(HasSubstr("Online statistics: cannot open")));
  EXPECT_THAT(text, Not(HasSubstr("keeps them in memory")));
  ASSERT_TRUE(fs::is_regular_file(database));
  std::string problem;
  const loom::online::DatabasePath name = loom::online::DatabasePath::For(database, &problem);
  ASSERT_TRUE(name.ok()) << problem;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(name.name().c_str(), &db, SQLITE_OPEN_READONLY, name.vfs()), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT COUNT(*) FROM stats", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The user-data folder renamed while the game runs, with the run's lock and statistics in it:
// the options page's save that comes next is refused as a device that cannot take saves (the
// saving popup says so), the log says once why, and nothing is made by the old path, so what the
// player keeps stays together in the folder that moved. The folder is moved while the walk idles
// on the options page, once the frame written there is on disk.
TEST(FlarewickStoreEdgesTest, AUserDataFolderMovedMidRunTakesNoMoreSaves) {
  test::TempFolder folder;
  const fs::path program = MakePortableFolder(folder.path(), true);
  const fs::path user = program.parent_path() / "userdata";
  const fs::path moved = program.parent_path() / "userdata.moved";
  const fs::path marker = folder.path() / "options.png";
  const fs::path popup = folder.path() / "popup.png";
  const std::string steps =
      "budget 1500\n"
      "wait Main\\TitleScreen.lua\npress START\n"
      "wait Main\\MainMenu.lua\npress DOWN\npress A\n"
      "wait Options\\Main.lua\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress A\n"
      "wait Options\\Options.lua\ndump " +
      marker.string() +
      "\nidle 40\npress RIGHT\npress A\n"
      "wait Popups\\Save.lua\nidle 15\ndump " +
      popup.string() + "\nwait Options\\Main.lua\nquit\n";
  std::atomic<bool> ended{false};
  bool renamed = false;
  std::thread mover([&] {
    while (!ended && !fs::exists(marker)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::error_code error;
    if (!ended) fs::rename(user, moved, error);
    renamed = !ended && !error;
  });
  const WalkRun run = RunHeadlessWalk(program, folder.path(), steps);
  ended = true;
  mover.join();
  ASSERT_TRUE(renamed) << run.log;
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(Occurrences(run.log, "was moved or removed while the game ran"), 1u) << run.log;
  std::string line;
  for (const ShownText& text : ReadShownTexts(popup, 320, 180)) {
    if (text.popup) line += (line.empty() ? "" : " ") + text.text;
  }
  EXPECT_EQ(line, "The storage device cannot take saves: your progress was not saved.");
  EXPECT_FALSE(fs::exists(user)) << "made again by the old path";
  EXPECT_TRUE(fs::is_regular_file(moved / "flarewick.lock"));
  EXPECT_TRUE(fs::is_regular_file(moved / "4E4D2017" / "online.sqlite3"));
  EXPECT_FALSE(fs::exists(moved / "4E4D2017" / "profile")) << "the save went in after the move";
}

}  // namespace
}  // namespace fwk
