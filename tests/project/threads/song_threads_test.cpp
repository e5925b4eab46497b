// One song played by the real executable in the thread-sanitizer build: the game's own threads
// (the frame loop, the profile and statistics jobs, the audio, the fireworks and the device's
// render thread) run as a player's run has them, and any data race the sanitizer sees between
// them fails the case with its report. The player's profile is saved beforehand, so the run
// loads it at sign-in while the frame loop draws. Only the thread-sanitizer build makes this
// binary (the others play songs in the app suite); built in another, the case is skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/online/player_record.h"
#include "game/online/profile_save.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/temp_folder.h"
#include "tools/common/synthetic_songs.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// The disc's shortest song (12 s of music), played with no press to its results.
const tools::SyntheticSong& ShortSong() { return tools::kSyntheticSongs[2]; }

// Walk steps from the title through the song's results back to the main menu.
std::string OneSongWalk() {
  std::string walk =
      "budget 2500\nwait Main\\TitleScreen.lua\npress START\n"
      "wait Main\\MainMenu.lua\npress A\n"
      "wait Main\\SpChooseGameType.lua\npress A\n"
      "wait Main\\ChooseSong.lua\n";
  for (const tools::SyntheticSong& song : tools::kSyntheticSongs) {
    if (&song == &ShortSong()) break;
    if (song.groupId == ShortSong().groupId) walk += "press DOWN\n";
  }
  return walk +
         "press A\nwait Ingame\\GetReady.lua\nwait Ingame\\Results.lua\npress A\n"
         "wait Main\\MainMenu.lua\nquit\n";
}

TEST(FlarewickThreadsTest, ASongWithASavedProfileRunsWithoutADataRace) {
  if (!kThreadSanitizer) GTEST_SKIP() << "a case of the thread-sanitizer build";
  test::TempFolder folder;
  const fs::path program = MakePortableFolder(folder.path(), true);
  // Player one's profile as an earlier run saved it: arrows for labels, the volumes down.
  game::ProfileSave saved;
  saved.promptLabelMode = 2;
  saved.soundVolume = 0.5f;
  saved.musicVolume = 0.5f;
  saved.bestGrade.fill(0xFF);
  const game::ProfileSaveBytes bytes = game::EncodeProfileSave(saved);
  const fs::path profile =
      folder.path() / "resources" / "userdata" / "4E4D2017" / "profile" / "User" / "63E83FFF";
  fs::create_directories(profile.parent_path());
  std::ofstream(profile, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  const fs::path walk = folder.path() / "walk.txt";
  std::ofstream(walk) << OneSongWalk();
  // No window to present: the device draws each frame all the same. The software rasteriser is
  // not built with the sanitizer; what it reports inside that library alone is left out, and the
  // lock-order detector, which the rasteriser's threads overflow (a check failure that ends the
  // process), is off.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("TSAN_OPTIONS", "suppressions=" FWK_SOURCE_DIR "/tests/tsan.supp detect_deadlocks=0", 1);
  const fs::path log = folder.path() / "flarewick.log";
  const fs::path output = folder.path() / "output.txt";
  const int status =
      RunProgram(program, {"--log_file=" + log.string(), "--ui_walk=" + walk.string()}, output);
  const std::string text = test::ReadWholeFile(log);
  const std::string reports = test::ReadWholeFile(output);
  EXPECT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("Profile of player 0 (user 0) loaded"));
  EXPECT_THAT(text, HasSubstr("Song results: '" + std::string(ShortSong().baseName) + "'"));
  EXPECT_THAT(text, HasSubstr("ui_walk finished"));
  EXPECT_THAT(reports, Not(HasSubstr("ThreadSanitizer"))) << reports;
}

}  // namespace
}  // namespace fwk
