// Starts the real flarewick executable without a display on the synthetic game data.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/image/image_file.h"
#include "runtime/memory/memory.h"
#include "runtime/xex/xex_module.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/golden_image.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

struct HeadlessRun {
  const char* videoDriver;
  uint32_t frames;  // of the frame loop before the title ends
  uint32_t dumpFrame;
};

class FlarewickRunTest : public ::testing::TestWithParam<HeadlessRun> {};

// The real executable on the synthetic data: the start-up job finishes behind the loading frames,
// the frame loop then presents frame after frame (paced by the display's refresh, so the run
// lasts seconds), one of them is written as a picture, and the title ends with status 0 once the
// loop has presented the frames asked for.
TEST_P(FlarewickRunTest, LoadingFramesGiveWayToTheFrameLoopUntilTheTitleEnds) {
  const HeadlessRun run = GetParam();
  ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  setenv("SDL_VIDEODRIVER", run.videoDriver, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const std::filesystem::path picture = folder.path() / "frame.png";
  const int status = RunProgram(
      program,
      {kFullVideoMode, "--log_file=" + log.string(),
       "--exit_after_frames=" + std::to_string(run.frames),
       "--gpu_dump_frame=" + std::to_string(run.dumpFrame), "--gpu_dump_path=" + picture.string()},
      folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  EXPECT_EQ(status, 0) << test::ReadWholeFile(folder.path() / "output.txt");
  EXPECT_THAT(text, Not(HasSubstr("Failed to launch module")));
  EXPECT_THAT(text, Not(HasSubstr("Disc error")));
  EXPECT_THAT(text, HasSubstr("Sounds loaded: 85 of 85"));
  EXPECT_THAT(text, HasSubstr("Audio engine started"));

  const size_t loaded = text.find("Start-up finished after ");
  const size_t looping = text.find("Frame loop started");
  const size_t dumped = text.find("Wrote presented frame ");
  const size_t ended = text.find("The frame loop has presented " + std::to_string(run.frames) +
                                 " frames (exit_after_frames)");
  ASSERT_NE(loaded, std::string::npos) << text;
  ASSERT_NE(looping, std::string::npos) << text;
  ASSERT_NE(dumped, std::string::npos) << text;
  ASSERT_NE(ended, std::string::npos) << text;
  EXPECT_LT(loaded, looping);
  EXPECT_LT(looping, ended);
  EXPECT_LT(dumped, ended);
  // Loading frames were presented first.
  const unsigned long loadingFrames =
      std::stoul(text.substr(loaded + std::string("Start-up finished after ").size()));
  EXPECT_GE(loadingFrames, 1u);
  // The dump counts the frame loop's frames: the frame written is the one after the loading
  // frames and the frame loop's first dumpFrame - 1.
  EXPECT_LT(looping, dumped);
  EXPECT_THAT(text, HasSubstr("Wrote presented frame " +
                              std::to_string(loadingFrames + run.dumpFrame) + " (1280x720)"));
  EXPECT_THAT(text, HasSubstr("Title terminated"));
  // The front end runs from the data's scripts: the start-up message reaches the title screen.
  const size_t title = text.find("screen running: Main\\TitleScreen.lua");
  EXPECT_NE(title, std::string::npos) << text;
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  // The path step prepared the portable folder before the game started.
  EXPECT_THAT(text, HasSubstr("FWK: graphics API vulkan"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "resources" / "userdata" /
                                               "README - SAVE AND DLC LOCATIONS.txt"));
  EXPECT_THAT(
      test::ReadWholeFile(folder.path() / "resources" / "assets" / "UI" / "Text" / "English.ini"),
      HasSubstr(std::string("I\0D\0S\0_\0P\0C\0_\0", 14)));
  // The local online service keeps its statistics in a write-ahead-log database.
  const std::filesystem::path statistics =
      folder.path() / "resources" / "userdata" / "4E4D2017" / "online.sqlite3";
  ASSERT_TRUE(std::filesystem::is_regular_file(statistics));
  // The run closed it: the log is in the file, which alone (copied, backed up) holds the boards.
  EXPECT_FALSE(std::filesystem::exists(statistics.string() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(statistics.string() + "-shm"));
  const std::filesystem::path alone = folder.path() / "copy.sqlite3";
  std::filesystem::copy_file(statistics, alone);
  sqlite3* copy = nullptr;
  ASSERT_EQ(sqlite3_open_v2(alone.string().c_str(), &copy, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(copy, "SELECT COUNT(*) FROM stats", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(copy);
  sqlite3_close(copy);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(statistics.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* mode = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
  sqlite3_close(db);

  std::string error;
  const auto image = loom::image::ReadImageFile(picture, &error);
  ASSERT_TRUE(image.has_value()) << error;
  EXPECT_EQ(image->width, 1280u);
  EXPECT_EQ(image->height, 720u);
  // The scene is drawn: the sky meets the island at the centre of the frame.
  EXPECT_NE(image->ArgbAt(640, 360) & 0x00FFFFFFu, 0u);
  if (std::string(run.videoDriver) == "offscreen") {
    // The drawn frame, one of the frame loop's, against its golden at the run's video mode.
    EXPECT_TRUE(test::MatchesGolden(
        "frame_" + std::to_string(image->width) + "x" + std::to_string(image->height), image->width,
        image->height, image->rgba, std::filesystem::path(FWK_BINARY_DIR),
        test::kGameFrameChannelTolerance));
  }
}

// The runner's check of a walk's menus and pages: a menu whose rows read alike, or a page with two
// spinners of one title, fails the case, naming the label; menus that differ from each other, or
// only in part of a label, pass.
TEST(FlarewickWalkLog, AMenuOrPageWithTwoRowsOfOneLabelFailsTheWalk) {
  ExpectMenuRowsDistinct(
      "ui_walk line 6: menu rows: Play | Options | Leaderboards\n"
      "ui_walk line 8: menu rows: Visualiser | Visualiser show\n"
      "ui_walk line 9: menu rows: Play | Options\n");
  EXPECT_NONFATAL_FAILURE(
      ExpectMenuRowsDistinct("ui_walk line 8: menu rows: Play | Play | Two players | Visualiser\n"),
      "two rows of one menu read \"Play\"");
  EXPECT_NONFATAL_FAILURE(ExpectMenuRowsDistinct("x\nui_walk line 3: menu rows: A | B | A"),
                          "\"A\"");
  // A page's spinners: two may show one choice, never one title.
  ExpectMenuRowsDistinct("ui_walk line 4: spinner rows: VSync: On | Show FPS: On\n");
  EXPECT_NONFATAL_FAILURE(
      ExpectMenuRowsDistinct("ui_walk line 4: spinner rows: Volume: 3 | Vibration: On | Volume: 7"),
      "two rows of one page read \"Volume\"");
}

// The walk's frame dump in the real executable: a frame of the title is written as a picture of
// the window's size; a file that cannot be written fails the walk with status 4, and so does a walk
// "file" that is a folder.
TEST(FlarewickWalkTest, ADumpWritesTheFrameAndAnUnwritableOneOrAFolderWalkFails) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path walk = folder.path() / "walk.txt";
  const std::filesystem::path picture = folder.path() / "title.png";
  std::ofstream(walk) << "budget 600\nwait Main\\TitleScreen.lua\nidle 10\ndump "
                      << picture.string() << "\ndump "
                      << (folder.path() / "no_such_folder" / "x.png").string() << "\nquit\n";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  int status = RunProgram(
      program, {kFullVideoMode, "--log_file=" + log.string(), "--ui_walk=" + walk.string()},
      folder.path() / "output.txt");
  std::string text = test::ReadWholeFile(log);
  EXPECT_EQ(status, 4) << text;
  EXPECT_THAT(text, HasSubstr("ui_walk line 4: dumped " + picture.string()));
  EXPECT_THAT(text, HasSubstr("ui_walk line 5: the frame could not be written"));
  std::string error;
  const auto image = loom::image::ReadImageFile(picture, &error);
  ASSERT_TRUE(image.has_value()) << error;
  EXPECT_EQ(image->width, 1280u);
  EXPECT_EQ(image->height, 720u);

  status =
      RunProgram(program, {"--log_file=" + log.string(), "--ui_walk=" + folder.path().string()},
                 folder.path() / "output.txt");
  text = test::ReadWholeFile(log);
  EXPECT_EQ(status, 4) << text;
  EXPECT_THAT(text, HasSubstr("is not a file that can be read"));
}

// The executable run headless over `walk` with the log written beside it: the exit status and the
// log's text.
WalkRun RunWalk(const test::TempFolder& folder, const std::filesystem::path& program,
                const std::filesystem::path& walk, const char* videoDriver,
                const std::vector<std::string>& extra = {}) {
  setenv("SDL_VIDEODRIVER", videoDriver, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  WalkRun run;
  std::vector<std::string> arguments = {"--log_file=" + log.string(), "--ui_walk=" + walk.string()};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  run.status = RunProgram(program, arguments, folder.path() / "output.txt");
  run.log = test::ReadWholeFile(log);
  return run;
}

// A second controller plugged into the real executable's pads signs player two in, and pulling it
// out signs them out: once per change, seen by the game's own pad polls through the port.
TEST(FlarewickWalkTest, ASecondControllerSignsPlayerTwoInAndOut) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path walk = folder.path() / "walk.txt";
  std::ofstream(walk) << "budget 600\nwait Main\\TitleScreen.lua\nconnect 1\nidle 5\n"
                         "disconnect 1\nidle 5\n"
                         "connect 1\nidle 5\nquit\n";
  const auto [status, text] = RunWalk(folder, program, walk, "dummy");
  EXPECT_EQ(status, 0) << text;
  const auto count = [&log = text](const std::string& line) {
    size_t n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("FWK: player two signed in"), 2u) << text;
  EXPECT_EQ(count("FWK: player two signed out"), 1u) << text;
  const size_t connected = text.find("ui_walk line 3: controller 1 connected");
  const size_t signedIn = text.find("FWK: player two signed in");
  const size_t disconnected = text.find("ui_walk line 5: controller 1 disconnected");
  const size_t signedOut = text.find("FWK: player two signed out");
  ASSERT_NE(connected, std::string::npos) << text;
  ASSERT_NE(disconnected, std::string::npos) << text;
  EXPECT_LT(connected, signedIn);
  EXPECT_LT(signedIn, disconnected);
  EXPECT_LT(disconnected, signedOut);
}

// `count` presses of one button, as walk steps; the help-and-options hub lists the port's pages
// before the game's options and credits.
std::string Presses(std::string_view button, int count) {
  std::string steps;
  for (int i = 0; i < count; ++i) steps += "press " + std::string(button) + "\n";
  return steps;
}

// The credits and the HUD in the real executable: the credits roll draws its lines in the
// element's area and has moved a second later; the HUD draws both meters and the four prompts
// from the UI bundle's pictures.
TEST(FlarewickWalkTest, TheCreditsRollAndTheHudDrawsItsMetersAndPrompts) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path walk = folder.path() / "walk.txt";
  const std::filesystem::path credits1 = folder.path() / "credits1.png";
  const std::filesystem::path credits2 = folder.path() / "credits2.png";
  const std::filesystem::path hud = folder.path() / "hud.png";
  std::ofstream(walk) << "budget 3000\nwait Main\\TitleScreen.lua\npress START\n"
                      << "wait Main\\MainMenu.lua\npress DOWN\npress A\n"
                      << "wait Options\\Main.lua\n"
                      << Presses("DOWN", 6) << "press A\n"
                      << "wait Options\\Credits.lua\nidle 60\ndump " << credits1.string()
                      << "\nidle 20\ndump " << credits2.string() << "\npress B\n"
                      << "wait Options\\Main.lua\npress BACK\n"
                      << "wait Main\\MainMenu.lua\npress UP\npress A\n"
                      << "wait Main\\SpChooseGameType.lua\npress A\n"
                      << "wait Main\\ChooseSong.lua\npress A\n"
                      << "wait Ingame\\Hud.lua\nidle 20\ndump " << hud.string() << "\nquit\n";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(
      program, {kFullVideoMode, "--log_file=" + log.string(), "--ui_walk=" + walk.string()},
      folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("dumped " + credits2.string()));
  EXPECT_THAT(text, HasSubstr("dumped " + hud.string()));
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));

  // The credits roll over their dark panel, UI (100..540, 40..460), twice and one and a half
  // times that in window pixels; the lines are white where they are not fading.
  const loom::image::RgbaImage first = ReadDump(credits1);
  const loom::image::RgbaImage second = ReadDump(credits2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const PixelRect area{200, 60, 1080, 690};
  const auto bright = [](uint8_t r, uint8_t g, uint8_t b) { return r > 150 && g > 150 && b > 150; };
  EXPECT_GT(CountPixels(first, area, bright), 500u) << "no credits lines drawn";
  uint32_t moved = 0;
  for (uint32_t y = area.y0; y < area.y1; ++y) {
    for (uint32_t x = area.x0; x < area.x1; ++x) {
      moved += first.RgbaAt(x, y) != second.RgbaAt(x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(moved, 500u) << "the credits did not scroll";

  // The one-player HUD: the kind of game in the corner ("One player", whose "pla" lies past where
  // a four-letter word would end), the player's meter (UI_METER's pill and markers, warm pixels
  // tinted by the element's white) at UI (40..320, 400..424) and no second meter below it, and
  // the four button faces around UI (560, 400).
  const loom::image::RgbaImage frame = ReadDump(hud);
  ASSERT_FALSE(frame.empty());
  EXPECT_GT(CountPixels(frame, {200, 60, 300, 110}, bright), 100u) << "the corner's word";
  const auto warm = [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && b < 110 && g > 60; };
  EXPECT_GT(CountPixels(frame, {80, 600, 640, 636}, warm), 300u) << "player 0's meter";
  EXPECT_LT(CountPixels(frame, {80, 654, 640, 690}, warm), 30u) << "a second player's meter";
  const auto green = [](uint8_t r, uint8_t g, uint8_t b) { return g > 140 && r < 120 && b < 120; };
  const auto red = [](uint8_t r, uint8_t g, uint8_t b) { return r > 170 && g < 100 && b < 100; };
  const auto blue = [](uint8_t r, uint8_t g, uint8_t b) { return b > 170 && r < 100 && g < 160; };
  const auto yellow = [](uint8_t r, uint8_t g, uint8_t b) { return r > 190 && g > 160 && b < 90; };
  EXPECT_GT(CountPixels(frame, {1080, 625, 1160, 680}, green), 200u) << "A below";
  EXPECT_GT(CountPixels(frame, {1140, 570, 1220, 630}, red), 200u) << "B right";
  EXPECT_GT(CountPixels(frame, {1000, 570, 1080, 630}, blue), 200u) << "X left";
  EXPECT_GT(CountPixels(frame, {1080, 520, 1160, 575}, yellow), 200u) << "Y above";
}

// The front end walked headless by the scripted pads: title, main menu, the options and back,
// the game types, the song list and back, then a song: the count-in card, the HUD, and the pause
// popup three times (resume; restart, which shows the count-in card again; quit to the main
// menu), then the shortest song of the list played without a press to its results and back to
// the main menu. Every screen and the popup run in order, the title ends with status 0 and no
// script fails. The last song is not waited through its HUD: the count-in card counts 2.5 s on
// the screens' clock, at most 0.1 s a frame, and the music runs by the wall clock, so on a
// machine that draws about a frame a second the twelve seconds of music end before the card has
// left, and the game goes from the card to the results.
TEST(FlarewickWalkTest, TheFrontEndIsWalkedThroughEveryScreen) {
  // A minute or so of the game, a few thousand frames at the display's 60 a second; a slower
  // machine draws fewer.
  constexpr uint32_t kFrontEndBudget = 10000;
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path walk = folder.path() / "walk.txt";
  // Each screen the walk waits for, and the pad presses that then lead on.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"Main\\TitleScreen.lua", "press START"},
      {"Main\\MainMenu.lua", "press DOWN\npress A"},
      {"Options\\Main.lua", Presses("DOWN", 4) + "press A"},
      {"Options\\Options.lua", "press B"},
      {"Options\\Main.lua", "press BACK"},
      {"Main\\MainMenu.lua", "press UP\npress A"},
      {"Main\\SpChooseGameType.lua", "press A"},
      {"Main\\ChooseSong.lua", "press B"},
      {"Main\\SpChooseGameType.lua", "press A"},
      {"Main\\ChooseSong.lua", "press A"},
      {"Ingame\\GetReady.lua", ""},
      {"Ingame\\Hud.lua", "idle 5\npress START"},
      {"Popups\\Pause.lua", "press A"},  // resume
      {"Ingame\\Hud.lua", "idle 5\npress START"},
      {"Popups\\Pause.lua", "press DOWN\npress A"},  // restart
      {"Ingame\\GetReady.lua", ""},
      {"Ingame\\Hud.lua", "idle 5\npress START"},
      {"Popups\\Pause.lua", "press DOWN\npress DOWN\npress A"},  // quit
      {"Main\\MainMenu.lua", "press A"},
      {"Main\\SpChooseGameType.lua", "press A"},
      {"Main\\ChooseSong.lua", "press DOWN\npress DOWN\npress A"},  // the third song
      {"Ingame\\GetReady.lua", ""},
      {"Ingame\\Results.lua", "press A"},
      {"Main\\MainMenu.lua", "quit"},
  };
  {
    std::ofstream out(walk);
    out << "budget " << kFrontEndBudget << "\n";
    for (const auto& [screen, presses] : steps) out << "wait " << screen << "\n" << presses << "\n";
  }
  const auto [status, text] = RunWalk(folder, program, walk, "dummy");
  EXPECT_EQ(status, 0) << text;
  // The screens' own lines: every change of screen, in order (the popup and its return to the
  // running HUD change none).
  size_t at = 0;
  std::string previous;
  for (const auto& [screen, presses] : steps) {
    if (screen.rfind("Popups", 0) == 0 || screen == previous) continue;
    const size_t found = text.find("screen running: " + screen, at);
    ASSERT_NE(found, std::string::npos) << screen << " after offset " << at << "\n" << text;
    at = found + 1;
    previous = screen;
  }
  // The walk's own lines: every step it waited for, popups included.
  at = 0;
  for (const auto& [screen, presses] : steps) {
    const size_t found = text.find(": " + screen + " runs", at);
    ASSERT_NE(found, std::string::npos) << screen << " after offset " << at << "\n" << text;
    at = found + 1;
  }
  EXPECT_THAT(text, HasSubstr("ui_walk finished"));
  EXPECT_THAT(text, HasSubstr("Song results: 'quiet_orbit.wav' level 0"));
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  EXPECT_THAT(text, Not(HasSubstr("Disc error")));
  EXPECT_THAT(text, Not(HasSubstr("fireworks: ")));  // no fireworks service stands in
}

// The start-up job fills the song catalogue from the disc's folder and the song pack installed in
// the user data root, and the title still ends cleanly.
TEST(FlarewickSongPackRunTest, TheCatalogueHoldsTheDiscAndTheSongPack) {
  test::TempFolder folder;
  // The port's path step puts the user data beside the executable.
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path user = folder.path() / "resources" / "userdata";
  std::filesystem::create_directories(user);
  std::filesystem::copy(std::filesystem::path(FWK_GAMEDATA_DIR) / "content", user,
                        std::filesystem::copy_options::recursive);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(
      program, {"--log_file=" + log.string(), "--gpu_plugin=xenos", "--exit_after_frames=60"},
      folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  EXPECT_EQ(status, 0) << test::ReadWholeFile(folder.path() / "output.txt");
  EXPECT_THAT(text, HasSubstr("song catalogue: 3 groups, 6 songs, 7 parameter sets"));
  EXPECT_THAT(text, Not(HasSubstr("Disc error")));
  EXPECT_THAT(text, HasSubstr("The frame loop has presented 60 frames (exit_after_frames)"));
}

// The auxiliary library's two records are the last static initialisers the game runs: the debug
// log names each initialiser before it runs.
TEST(FlarewickRunTest, TheAuxiliaryRecordsAreInitialisedAfterTheSessionSettings) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(program,
                                {"--log_file=" + log.string(), "--gpu_plugin=xenos",
                                 "--log_level=debug", "--exit_after_frames=60"},
                                folder.path() / "output.txt");
  EXPECT_EQ(status, 0) << test::ReadWholeFile(folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  const size_t session = text.find("static initialiser 24 g_sessionSettings");
  const size_t entry = text.find("static initialiser 73 auxlib StaticEntry");
  const size_t list = text.find("static initialiser 74 auxlib StaticEntryList");
  ASSERT_NE(session, std::string::npos);
  ASSERT_NE(entry, std::string::npos);
  ASSERT_NE(list, std::string::npos);
  EXPECT_LT(session, entry);
  EXPECT_LT(entry, list);
  EXPECT_THAT(text, HasSubstr("The frame loop has presented 60 frames (exit_after_frames)"));
}

// The portable folder the build lays out (what scripts/run.sh starts) holds the song packs in
// its user data: a copy of it lists every song of the data.
TEST(FlarewickSongPackRunTest, TheBuildsPortableFolderListsEverySong) {
  const std::filesystem::path built = std::filesystem::path(FWK_BINARY_DIR) / "portable";
  ASSERT_TRUE(std::filesystem::is_regular_file(built / "resources" / "flarewick"))
      << "build the portable target first";
  test::TempFolder folder;
  std::filesystem::copy(built, folder.path(), std::filesystem::copy_options::recursive);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(folder.path() / "resources" / "flarewick",
                                {"--log_file=" + log.string(), "--exit_after_frames=60"},
                                folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  EXPECT_EQ(status, 0) << test::ReadWholeFile(folder.path() / "output.txt");
  EXPECT_THAT(text, HasSubstr("song catalogue: 3 groups, 6 songs, 7 parameter sets"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, FlarewickRunTest,
                         ::testing::Values(HeadlessRun{"offscreen", 150, 120},
                                           HeadlessRun{"dummy", 90, 60}),
                         [](const ::testing::TestParamInfo<HeadlessRun>& info) {
                           return std::string(info.param.videoDriver);
                         });

// Without the game module beside it the executable says which files it needs and ends with
// status 1 before anything else starts.
TEST(FlarewickRun, MissingGameFilesEndTheRunWithStatusOne) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), false);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path output = folder.path() / "output.txt";
  EXPECT_EQ(RunProgram(program, {}, output), 1);
  const std::string text = test::ReadWholeFile(output);
  EXPECT_THAT(text, HasSubstr("Open Flarewick.exe in the portable root and select your original "
                              "package."));
  EXPECT_THAT(text, Not(HasSubstr("Start-up finished")));
  // The log beside the executable says which folder was looked in.
  std::string logged;
  ASSERT_TRUE(std::filesystem::is_directory(program.parent_path() / "logs"));
  for (const auto& entry : std::filesystem::directory_iterator(program.parent_path() / "logs")) {
    logged += test::ReadWholeFile(entry.path());
  }
  EXPECT_THAT(logged, HasSubstr("default.xex was looked for in " +
                                (program.parent_path() / "assets").string()));
}

#if defined(__linux__)
// A log file that takes no byte (/dev/full, as a full disk) never ends the run: standard error
// says so once, and the title runs to its end.
TEST(FlarewickRun, ALogFileThatCannotBeWrittenNeverEndsTheRun) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path output = folder.path() / "output.txt";
  EXPECT_EQ(RunProgram(program, {"--log_file=/dev/full", "--exit_after_frames=3"}, output), 0);
  const std::string text = test::ReadWholeFile(output);
  EXPECT_THAT(text, HasSubstr("Log output failed: Failed flush to file /dev/full: No space left"));
  EXPECT_EQ(text.find("Log output failed"), text.rfind("Log output failed")) << text;
  EXPECT_THAT(text, HasSubstr("The frame loop has presented 3 frames (exit_after_frames)"));
}
#endif

// Two games on one user-data folder would each write what they hold over the other's saves: a
// second start while the first runs is refused with a box and status 2, before it touches the
// folder. The start that holds the folder removes what stands at every writer's temporary name:
// the files saves cut short left, and links planted there to files outside the user data, which
// a save would otherwise write through (the links go; what they lead to is untouched).
TEST(FlarewickRun, ASecondGameOnTheSameUserDataIsRefused) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path resources = program.parent_path();
  const std::filesystem::path leftovers[] = {
      resources / "flarewick.toml.tmp",
      resources / "userdata" / "achievements" / "4E4D2017.toml.tmp",
      resources / "userdata" / "4E4D2017" / "profile" / "User" / "63E83FFF.tmp",
      resources / "userdata" / "4E4D2017" / "online.sqlite3.waiting.tmp",
  };
  const std::filesystem::path outside = folder.path() / "outside";
  std::filesystem::create_directories(outside);
  for (size_t i = 0; i < std::size(leftovers); ++i) {
    const std::filesystem::path& leftover = leftovers[i];
    std::filesystem::create_directories(leftover.parent_path());
    if (i % 2 == 0) {
      std::ofstream(leftover) << "cut short";
    } else {
      const std::filesystem::path victim = outside / ("victim" + std::to_string(i) + ".txt");
      std::ofstream(victim) << "not the game's";
      std::filesystem::create_symlink(victim, leftover);
    }
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path first_log = folder.path() / "first.log";
  int first_status = -1;
  // The frame loop is paced by the display: the first game runs on for seconds after its start.
  std::thread first([&] {
    first_status =
        RunProgram(program, {"--log_file=" + first_log.string(), "--exit_after_frames=150"},
                   folder.path() / "first.txt");
  });
  // The path step writes the folder's README once it holds the folder.
  const std::filesystem::path readme =
      resources / "userdata" / "README - SAVE AND DLC LOCATIONS.txt";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!std::filesystem::exists(readme) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::filesystem::path second_output = folder.path() / "second.txt";
  // Bounded, so that a second game that is let in ends too.
  const int second_status = RunProgram(program, {"--exit_after_frames=1"}, second_output);
  const std::string first_text = test::ReadWholeFile(first_log);
  const bool first_still_running = first_text.find("Title terminated") == std::string::npos;
  first.join();

  ASSERT_TRUE(first_still_running) << "the first game ended before the second started";
  EXPECT_EQ(second_status, 2) << test::ReadWholeFile(second_output);
  EXPECT_THAT(test::ReadWholeFile(second_output),
              HasSubstr("Flarewick is already running with this save folder:\n" +
                        (resources / "userdata").string()));
  EXPECT_THAT(test::ReadWholeFile(second_output), Not(HasSubstr("Start-up finished")));
  EXPECT_EQ(first_status, 0) << test::ReadWholeFile(folder.path() / "first.txt");
  for (const std::filesystem::path& leftover : leftovers) {
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(leftover))) << leftover;
  }
  for (const auto& victim : std::filesystem::directory_iterator(outside)) {
    EXPECT_EQ(test::ReadWholeFile(victim.path()), "not the game's") << victim.path();
  }
  EXPECT_THAT(test::ReadWholeFile(first_log), HasSubstr("did not finish"));
}

// A game module that cannot be loaded ends the run with status 1, not as a title that started
// and ended: empty, cut short, with a wrong magic, a folder, or with a damaged compressed block.
TEST(FlarewickRun, AModuleThatCannotBeLoadedEndsTheRunWithStatusOne) {
  test::TempFolder folder;
  const std::filesystem::path normal = folder.path() / "normal.xex";
  ASSERT_EQ(RunProgram(std::filesystem::path(FWK_BINARY_DIR) / "make_gamedata",
                       {"--module", normal.string(), "--storage", "normal"},
                       folder.path() / "make_gamedata.txt"),
            0)
      << test::ReadWholeFile(folder.path() / "make_gamedata.txt");
  const std::string built = test::ReadWholeFile(normal);
  ASSERT_GT(built.size(), 0x4000u);
  std::string damagedBlock = built;
  damagedBlock[damagedBlock.size() - 0x800] ^= 0x5A;
  std::string wrongMagic = built;
  wrongMagic[0] = 'Y';
  const struct {
    const char* name;
    std::optional<std::string> bytes;  // none: a folder
  } cases[] = {
      {"empty", std::string()},        {"truncated", built.substr(0, built.size() / 2)},
      {"bad_magic", wrongMagic},       {"folder", std::nullopt},
      {"damaged_block", damagedBlock},
  };
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.name);
    const std::filesystem::path root = folder.path() / damaged.name;
    const std::filesystem::path program = MakePortableFolder(root, false);
    const std::filesystem::path module = root / "resources" / "assets" / "default.xex";
    std::filesystem::create_directories(module.parent_path());
    if (damaged.bytes) {
      std::ofstream(module, std::ios::binary) << *damaged.bytes;
    } else {
      std::filesystem::create_directories(module);
    }
    const std::filesystem::path log = root / "flarewick.log";
    const int status = RunProgram(program, {"--log_file=" + log.string(), "--exit_after_frames=30"},
                                  root / "output.txt");
    const std::string text = test::ReadWholeFile(log);
    EXPECT_EQ(status, 1) << text;
    EXPECT_THAT(text, Not(HasSubstr("Start-up finished")));
  }
}

// A folder in place of a file the game reads from outside (a language file, the save folder's
// location, a song pack's group picture) is refused by name and taken as that file's own failure:
// the language file as missing game data (the disc-error screen), the location as no
// redirection, the picture as a damaged song-pack item, which is left out while the game goes on.
// The process ends as it would without the file, never with an uncaught read error. (Unreadable
// and empty files are the readers' own tests' tables: each case here is a whole start-up.)
TEST(FlarewickRun, AFolderInPlaceOfAFileIsRefusedByName) {
  const struct {
    const char* name;
    std::filesystem::path file;  // below the portable folder
    int status;
    std::string said;  // what the game's log says of it
  } files[] = {
      {"language", std::filesystem::path("assets") / "UI" / "Text" / "English.ini", 3,
       "Language file game:\\UI\\Text\\English.ini cannot be read"},
      {"location", "userdata-location.txt", 0, ""},
      {"group_picture", "", 0,  // found in the song pack below
       "song catalogue: 2 groups, "},
  };
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const auto& target : files) {
    SCOPED_TRACE(target.name);
    test::TempFolder folder;
    const std::filesystem::path program = MakePortableFolder(folder.path(), true);
    const std::filesystem::path resources = program.parent_path();
    std::filesystem::path file = resources / target.file;
    if (target.file.empty()) {
      std::filesystem::create_directories(resources / "userdata");
      std::filesystem::copy(std::filesystem::path(FWK_GAMEDATA_DIR) / "content",
                            resources / "userdata", std::filesystem::copy_options::recursive);
      for (const auto& entry :
           std::filesystem::recursive_directory_iterator(resources / "userdata")) {
        if (entry.path().filename() == "group_picture_256x128.png") file = entry.path();
      }
      ASSERT_FALSE(file.empty()) << "the song pack has no group picture";
    }
    test::MakeHostileFile(file, test::HostileFile::kFolder);
    const std::filesystem::path log = folder.path() / "flarewick.log";
    const int status = RunProgram(program, {"--log_file=" + log.string(), "--exit_after_frames=30"},
                                  folder.path() / "output.txt");
    const std::string text = test::ReadWholeFile(log);
    const std::string output = test::ReadWholeFile(folder.path() / "output.txt");
    EXPECT_EQ(status, target.status) << output;
    EXPECT_THAT(output, Not(HasSubstr("terminate called")));
    EXPECT_THAT(text, HasSubstr(file.string() + ": a folder, not a file")) << text;
    EXPECT_THAT(text, HasSubstr(target.said)) << text;
    if (target.status == 0) {
      EXPECT_THAT(text, Not(HasSubstr("Disc error")));
    }
  }
}

// The disc-error exit ends the stores as the other exits do: with the English language file
// missing the game stops at the disc-error screen (status 3), and the statistics database it had
// opened is closed, its log written into the file (no -wal or -shm left beside it).
TEST(FlarewickRun, TheDiscErrorExitClosesTheStatisticsDatabase) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path resources = program.parent_path();
  ASSERT_TRUE(std::filesystem::remove(resources / "assets" / "UI" / "Text" / "English.ini"));
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(program, {"--log_file=" + log.string(), "--exit_after_frames=30"},
                                folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  EXPECT_EQ(status, 3) << text;
  EXPECT_THAT(text, HasSubstr("Disc error")) << text;
  const std::filesystem::path statistics = resources / "userdata" / "4E4D2017" / "online.sqlite3";
  ASSERT_TRUE(std::filesystem::is_regular_file(statistics)) << text;
  EXPECT_FALSE(std::filesystem::exists(statistics.string() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(statistics.string() + "-shm"));
}

// What the start-up is given and cannot use is said in the log, each once and at most a few
// hundred characters long: a log file that is a folder (the log goes to the logs folder instead),
// root flags a portable run replaces, and configuration values refused or not flags at all.
TEST(FlarewickRun, WhatTheStartUpCannotUseIsNamedInTheLog) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path resources = program.parent_path();
  const std::filesystem::path log_folder = folder.path() / "a folder";
  std::filesystem::create_directories(log_folder);
  const std::string long_value(100000, 'v');
  const std::string long_key(100000, 'k');
  std::ofstream(resources / "flarewick.toml")
      << long_key << " = 1\n[FWK.Gameplay]\nfwk_timing_offset_ms = 1.5e300\n"
      << "fwk_redaro_labels = -2147483648\n[FWK.Display]\nfwk_aspect_ratio = \"" << long_value
      << "\"\n";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path elsewhere = folder.path() / "elsewhere";
  const int status = RunProgram(program,
                                {"--log_file=" + log_folder.string(), "--exit_after_frames=30",
                                 "--game_data_root=" + (elsewhere / "game").string(),
                                 "--user_data_root=" + (elsewhere / "user").string(),
                                 "--cache_root=" + (elsewhere / "cache").string()},
                                folder.path() / "output.txt");
  EXPECT_EQ(status, 0) << test::ReadWholeFile(folder.path() / "output.txt");
  EXPECT_TRUE(std::filesystem::is_empty(log_folder));
  std::string text;
  ASSERT_TRUE(std::filesystem::is_directory(resources / "logs"));
  for (const auto& entry : std::filesystem::directory_iterator(resources / "logs")) {
    text += test::ReadWholeFile(entry.path());
  }
  EXPECT_THAT(text, HasSubstr("Cannot open log file " + log_folder.string()));
  EXPECT_THAT(text, HasSubstr("the log is written to " + (resources / "logs").string()));
  EXPECT_THAT(text, HasSubstr("flarewick starting"));
  const std::pair<const char*, std::filesystem::path> roots[] = {
      {"game_data_root", resources / "assets"},
      {"user_data_root", resources / "userdata"},
      {"cache_root", resources / "userdata" / "cache"},
  };
  for (const auto& [flag, used] : roots) {
    EXPECT_THAT(text, HasSubstr(std::string("--") + flag + " " + (elsewhere / "").string()))
        << flag;
    EXPECT_THAT(text, HasSubstr("is not used by a portable run; it uses " + used.string())) << flag;
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  EXPECT_THAT(text, HasSubstr("Flag fwk_timing_offset_ms: value \"1.5e+300\" from the "
                              "configuration file refused"));
  EXPECT_THAT(text, HasSubstr("Flag fwk_redaro_labels: value \"-2147483648\" from the "
                              "configuration file refused"));
  EXPECT_THAT(text, HasSubstr("... (100000 bytes)"));
  EXPECT_THAT(text, HasSubstr("... (" + std::to_string(long_key.size()) + " bytes) is not a flag"));
  size_t longest = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  EXPECT_LT(longest, 1000u);
}

// A short headless run of the real executable from a portable folder in `folder` holding a copy
// of the data folder `assets`; its log in `folder`.
struct HeadlessResult {
  int status = -1;
  std::string log;
  std::string output;
};

HeadlessResult RunHeadless(const std::filesystem::path& assets,
                           const std::filesystem::path& folder) {
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  const std::filesystem::path program = MakePortableFolder(folder / "portable", true, assets);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder / "flarewick.log";
  HeadlessResult run;
  run.status = RunProgram(program, {"--log_file=" + log.string(), "--exit_after_frames=30"},
                          folder / "output.txt");
  run.log = test::ReadWholeFile(log);
  run.output = test::ReadWholeFile(folder / "output.txt");
  return run;
}

// The "core" lines of a log without their time and thread, with `folder` written as <folder>.
std::vector<std::string> CoreLines(const std::string& log, const std::string& folder) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    const size_t end = std::min(log.find('\n', start), log.size());
    std::string line = log.substr(start, end - start);
    start = end + 1;
    const size_t category = line.find("] [core] ");
    if (category == std::string::npos) {
      continue;
    }
    line = line.substr(category + 2);
    for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at)) {
      line.replace(at, folder.size(), "<folder>");
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(FlarewickRunTest, WithNormalCompressionTheModuleGetsAsFarAsWithBasicCompression) {
  test::TempFolder folder;
  std::vector<std::string> lines[2];
  int statuses[2] = {-1, -1};
  const char* storages[] = {"basic", "normal"};
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path data = folder.path() / storages[i];
    ASSERT_EQ(RunProgram(std::filesystem::path(FWK_BINARY_DIR) / "make_gamedata",
                         {"--out", data.string(), "--storage", storages[i]},
                         folder.path() / "make_gamedata.txt"),
              0)
        << test::ReadWholeFile(folder.path() / "make_gamedata.txt");
    loom::memory::Memory memory;
    loom::xex::XexModule module;
    ASSERT_EQ(loom::xex::LoadXexFile(data / "assets" / "default.xex", memory, {}, module),
              loom::status::kSuccess);
    EXPECT_EQ(module.compression,
              i == 0 ? loom::xex::Compression::kBasic : loom::xex::Compression::kNormal);
    const HeadlessResult run = RunHeadless(data / "assets", data);
    statuses[i] = run.status;
    lines[i] = CoreLines(run.log, data.string());
    EXPECT_THAT(run.log, Not(HasSubstr("Failed to load XEX"))) << storages[i];
    // The README's recipe: the module carries the build's screen scripts.
    EXPECT_THAT(run.log, Not(HasSubstr("no script Boot.lua"))) << storages[i];
    EXPECT_THAT(run.log, Not(HasSubstr("InitUI failed"))) << storages[i];
  }
  EXPECT_EQ(statuses[1], statuses[0]);
  EXPECT_THAT(lines[0], Contains(HasSubstr("Game directory: <folder>")));
  EXPECT_EQ(lines[1], lines[0]);
}

// A module whose script archive holds no script would run as a blank game: the game refuses it
// at start-up as damaged data, through the disc-error screen and its status.
TEST(FlarewickRunTest, AModuleWithoutScreenScriptsIsRefusedAsDamagedData) {
  test::TempFolder folder;
  const std::filesystem::path data = folder.path() / "data";
  const std::filesystem::path tool = std::filesystem::path(FWK_BINARY_DIR) / "make_gamedata";
  ASSERT_EQ(RunProgram(tool, {"--out", data.string()}, folder.path() / "make_gamedata.txt"), 0)
      << test::ReadWholeFile(folder.path() / "make_gamedata.txt");
  // The loader tests' module: every entry, an empty script archive.
  ASSERT_EQ(RunProgram(tool, {"--module", (data / "assets" / "default.xex").string()},
                       folder.path() / "make_gamedata.txt"),
            0)
      << test::ReadWholeFile(folder.path() / "make_gamedata.txt");
  const HeadlessResult run = RunHeadless(data / "assets", data);
  EXPECT_EQ(run.status, 3) << run.log;
  EXPECT_THAT(run.log, HasSubstr("Disc error (user 0): the game data could not be read: the game "
                                 "module's script archive is missing or empty"));
  EXPECT_THAT(run.log, Not(HasSubstr("Frame loop started")));
}

// A script error is blamed on the script whose function failed: a damaged main menu whose Init
// switches to the options hub and then fails names the main menu, not the screen it switched to.
TEST(FlarewickScriptErrorTest, AFailingInitThatSwitchedScreensNamesItsOwnScript) {
  test::TempFolder folder;
  const std::filesystem::path chunks = folder.path() / "chunks";
  std::filesystem::copy(std::filesystem::path(FWK_BINARY_DIR) / "script_chunks", chunks,
                        std::filesystem::copy_options::recursive);
  const std::filesystem::path source = folder.path() / "MainMenu.lua";
  {
    std::ofstream out(source);
    out << "DefineScreen(0.25, 0.25, {\n"
           "  Init = function()\n"
           "    Screen.SwitchScreen(\"Options\\\\Main.lua\")\n"
           "    error(\"damaged after the switch\")\n"
           "  end,\n"
           "})\n";
  }
  ASSERT_EQ(
      RunProgram(FWK_LUAC, {"-o", (chunks / "Main" / "MainMenu.luac").string(), source.string()},
                 folder.path() / "luac.txt"),
      0)
      << test::ReadWholeFile(folder.path() / "luac.txt");
  const std::filesystem::path data = folder.path() / "data";
  ASSERT_EQ(RunProgram(std::filesystem::path(FWK_BINARY_DIR) / "make_gamedata",
                       {"--out", data.string(), "--scripts", chunks.string()},
                       folder.path() / "make_gamedata.txt"),
            0)
      << test::ReadWholeFile(folder.path() / "make_gamedata.txt");
  const std::filesystem::path program =
      MakePortableFolder(folder.path() / "portable", true, data / "assets");
  const std::filesystem::path walk = folder.path() / "walk.txt";
  {
    std::ofstream out(walk);
    out << "budget 600\nwait Main\\TitleScreen.lua\npress START\nwait Options\\Main.lua\nquit\n";
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status =
      RunProgram(program, {"--log_file=" + log.string(), "--ui_walk=" + walk.string()},
                 folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  EXPECT_EQ(status, 0) << text;
  EXPECT_THAT(text,
              HasSubstr("Main\\MainMenu.lua: Init failed: Main\\MainMenu.lua:4: damaged after "
                        "the switch"));
  EXPECT_THAT(text, Not(HasSubstr("Options\\Main.lua: Init failed")));
}

// The title screen at frame 120, headless, in English and in German, matched with its golden.
class FlarewickTitleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FlarewickTitleTest, TheTitleScreenShowsItsTextsInTheChosenLanguage) {
  const std::string language = GetParam();
  ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const std::filesystem::path picture = folder.path() / "title.png";
  const int status = RunProgram(
      program,
      {kFullVideoMode, "--log_file=" + log.string(), "--language=" + language,
       "--exit_after_frames=130", "--gpu_dump_frame=120", "--gpu_dump_path=" + picture.string()},
      folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  ASSERT_EQ(status, 0) << test::ReadWholeFile(folder.path() / "output.txt");
  ASSERT_THAT(text, HasSubstr("screen running: Main\\TitleScreen.lua"));
  EXPECT_THAT(text, Not(HasSubstr("Disc error")));

  std::string error;
  const auto image = loom::image::ReadImageFile(picture, &error);
  ASSERT_TRUE(image.has_value()) << error;
  ASSERT_EQ(image->width, 1280u);
  ASSERT_EQ(image->height, 720u);
  // A frame without any colour drew nothing at all, which no golden may stand for.
  bool anyColour = false;
  for (size_t i = 0; i < image->rgba.size() && !anyColour; i += 4) {
    anyColour = (image->rgba[i] | image->rgba[i + 1] | image->rgba[i + 2]) != 0;
  }
  ASSERT_TRUE(anyColour) << "the title frame is black: nothing was drawn";
  // The water reflects the sky down to the frame's last rows: on average they are a dark blue
  // (about 40 levels), where water drawn through an empty mirror is black (3 levels at most).
  uint64_t sum = 0;
  const size_t bottom = size_t{image->width} * (image->height - 40) * 4;
  for (size_t i = bottom; i < image->rgba.size(); i += 4) {
    sum += image->rgba[i] + image->rgba[i + 1] + image->rgba[i + 2];
  }
  const double mean = static_cast<double>(sum) / (3.0 * static_cast<double>(image->width) * 40.0);
  EXPECT_GT(mean, 20.0) << "the title's bottom 40 rows are black";
  EXPECT_TRUE(test::MatchesGolden("title_" + language, image->width, image->height, image->rgba,
                                  std::filesystem::path(FWK_BINARY_DIR),
                                  test::kGameFrameChannelTolerance));
}

INSTANTIATE_TEST_SUITE_P(Languages, FlarewickTitleTest, ::testing::Values("english", "german"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// A list-menu screen reached by the walk, its frame matched with its golden: the main menu with
// its first row selected, and the song list with the disc's songs.
struct MenuScreen {
  const char* golden;
  const char* screen;
  const char* presses;  // the walk's steps from the title to the screen
};

class FlarewickMenuTest : public ::testing::TestWithParam<MenuScreen> {};

TEST_P(FlarewickMenuTest, TheListMenuDrawsItsRows) {
  const MenuScreen menu = GetParam();
  ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path walk = folder.path() / "walk.txt";
  {
    // The screen is reached a few tens of frames into the frame loop; the frame written is
    // well inside the idle that follows.
    std::ofstream out(walk);
    out << "budget 1000\nwait Main\\TitleScreen.lua\n"
        << menu.presses << "wait " << menu.screen << "\nidle 150\nquit\n";
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const std::filesystem::path picture = folder.path() / "menu.png";
  const int status =
      RunProgram(program,
                 {kFullVideoMode, "--log_file=" + log.string(), "--ui_walk=" + walk.string(),
                  "--gpu_dump_frame=120", "--gpu_dump_path=" + picture.string()},
                 folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  ASSERT_EQ(status, 0) << text;
  const size_t reached = text.find(std::string(": ") + menu.screen + " runs");
  const size_t dumped = text.find("Wrote presented frame ");
  ASSERT_NE(reached, std::string::npos) << text;
  ASSERT_NE(dumped, std::string::npos) << text;
  ASSERT_LT(reached, dumped) << "the frame was written before the screen ran\n" << text;
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));

  std::string error;
  const auto image = loom::image::ReadImageFile(picture, &error);
  ASSERT_TRUE(image.has_value()) << error;
  ASSERT_EQ(image->width, 1280u);
  ASSERT_EQ(image->height, 720u);
  EXPECT_TRUE(test::MatchesGolden(menu.golden, image->width, image->height, image->rgba,
                                  std::filesystem::path(FWK_BINARY_DIR),
                                  test::kGameFrameChannelTolerance));
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FlarewickMenuTest,
    ::testing::Values(MenuScreen{"main_menu", "Main\\MainMenu.lua", "press START\n"},
                      MenuScreen{"song_list", "Main\\ChooseSong.lua",
                                 "press START\nwait Main\\MainMenu.lua\npress A\n"
                                 "wait Main\\SpChooseGameType.lua\npress A\n"}),
    [](const ::testing::TestParamInfo<MenuScreen>& info) {
      return std::string(info.param.golden);
    });

// The pages the port serves in place of the game's option screens, reached through the
// help-and-options hub and written by the walk once they have settled, matched with their goldens.
struct ServedPage {
  const char* golden;
  const char* screen;
  int downs;  // from the hub's first row
};

class FlarewickServedPageTest : public ::testing::TestWithParam<ServedPage> {};

TEST_P(FlarewickServedPageTest, ThePageIsDrawn) {
  const ServedPage page = GetParam();
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path walk = folder.path() / "walk.txt";
  const std::filesystem::path picture = folder.path() / "page.png";
  {
    std::ofstream out(walk);
    out << "budget 1000\nwait Main\\TitleScreen.lua\npress START\nwait Main\\MainMenu.lua\n"
        << "press DOWN\npress A\nwait Options\\Main.lua\n";
    if (page.downs >= 0) {
      out << Presses("DOWN", page.downs) << "press A\nwait " << page.screen << "\n";
    }
    out << "idle 60\ndump " << picture.string() << "\nquit\n";
  }
  const auto [status, text] = RunWalk(folder, program, walk, "offscreen", {kFullVideoMode});
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("dumped " + picture.string()));
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  const loom::image::RgbaImage image = ReadDump(picture);
  ASSERT_EQ(image.width, 1280u);
  ASSERT_EQ(image.height, 720u);
  EXPECT_TRUE(test::MatchesGolden(page.golden, image.width, image.height, image.rgba,
                                  std::filesystem::path(FWK_BINARY_DIR),
                                  test::kGameFrameChannelTolerance));
}

INSTANTIATE_TEST_SUITE_P(Pages, FlarewickServedPageTest,
                         ::testing::Values(ServedPage{"help_and_options", "Options\\Main.lua", -1},
                                           ServedPage{"keyboard_page", "Options\\Keyboard.lua", 2},
                                           ServedPage{"calibration_page",
                                                      "Options\\Calibration.lua", 3},
                                           ServedPage{"graphics_page", "Options\\Graphics.lua", 5}),
                         [](const ::testing::TestParamInfo<ServedPage>& info) {
                           return std::string(info.param.golden);
                         });

// The port's pages in one walk, as a player goes through them: the help-and-options hub, the
// graphics page (the game's options screen under its own title), where VSync is turned off and
// the display settings are reset, then back through the hub to the options page, whose Run Setup
// row hands the game to the launcher in the portable root and closes the window. The
// configuration starts away from the display defaults, so the reset shows in the file the
// executable writes beside itself.
TEST(FlarewickWalkTest, TheGraphicsPageActsAndRunSetupHandsTheGameToTheLauncher) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path config = program.parent_path() / "flarewick.toml";
  std::ofstream(config) << "[GPU]\npresent_effect = \"fsr\"\nswap_post_effect = \"fxaa\"\n"
                           "anisotropic_override = 4\npresent_fsr_sharpness_reduction = 0.5\n";
  // The launcher records what it was started with, whole or not at all.
  const std::filesystem::path launcher = folder.WriteFile(
      "Flarewick.exe", "#!/bin/sh\necho \"$@\" > launched.part && mv launched.part launched\n");
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
  const std::filesystem::path picture = folder.path() / "vsync_off.png";
  // The graphics page's rows: display mode (focused at first), resolution, VSync, show FPS,
  // five picture options, reset. The hub keeps the row of the page it was left for (Graphics),
  // so Options is one row up; on the options page Run Setup is below the vibration row, the last
  // of the labels, the two volumes and the vibration. The last idle outlasts the window's close,
  // which ends the run before the walk does.
  const std::string steps =
      "budget 4000\nwait Main\\TitleScreen.lua\npress START\n"
      "wait Main\\MainMenu.lua\npress DOWN\npress A\n"
      "wait Options\\Main.lua\n" +
      Presses("DOWN", 5) +
      "press A\n"
      "wait Options\\Graphics.lua\nidle 10\npress DOWN\npress DOWN\npress RIGHT\nidle 60\n"
      "dump " +
      picture.string() + "\n" + Presses("DOWN", 7) +
      "press A\nidle 10\npress B\n"
      "wait Options\\Main.lua\npress UP\npress A\n"
      "wait Options\\Options.lua\nidle 10\n" +
      Presses("DOWN", 4) + "press A\nidle 1200\n";
  const auto [status, text] = RunHeadlessWalk(program, folder.path(), steps, {kFullVideoMode});
  EXPECT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("FWK: Graphics page title key replaced 1 time(s)"));
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));

  // The VSync step reached the presenter, and the reset turned it back on.
  const size_t off = text.find("Vertical sync off");
  const size_t on = text.find("Vertical sync on", off);
  ASSERT_NE(off, std::string::npos) << text;
  EXPECT_NE(on, std::string::npos) << "the reset left vertical sync off";
  const loom::image::RgbaImage page = ReadDump(picture);
  ASSERT_FALSE(page.empty());
  EXPECT_TRUE(test::MatchesGolden("graphics_page_vsync_off", page.width, page.height, page.rgba,
                                  std::filesystem::path(FWK_BINARY_DIR),
                                  test::kGameFrameChannelTolerance));

  // The reset saved the display defaults over the configuration the run started with.
  const std::map<std::string, std::string> defaults = {
      {"vsync", "true"},
      {"vulkan_allow_present_mode_immediate", "false"},
      {"vulkan_allow_present_mode_fifo_relaxed", "false"},
      {"show_fps", "false"},
      {"fullscreen", "false"},
      {"present_effect", "\"bilinear\""},
      {"swap_post_effect", "\"none\""},
      {"anisotropic_override", "-1"},
      {"present_fsr_sharpness_reduction", "0.2"},
      {"fwk_render_scale", "1"},
      {"fwk_aspect_ratio", "\"16:9\""},
  };
  for (const auto& [flag, value] : defaults) {
    EXPECT_EQ(ConfigValue(config, flag), value) << flag << "\n" << test::ReadWholeFile(config);
  }

  // Run Setup: the launcher started with the option and this run's id to wait for, then the
  // window closed before the walk's last step ended.
  const std::string started = "FWK: portable launcher started: --setup --wait-pid=";
  const size_t handed = text.find(started);
  ASSERT_NE(handed, std::string::npos) << text;
  const std::string pid = text.substr(
      handed + started.size(),
      text.find_first_not_of("0123456789", handed + started.size()) - handed - started.size());
  ASSERT_FALSE(pid.empty());
  EXPECT_NE(text.find("Window closing", handed), std::string::npos) << text;
  EXPECT_THAT(text, Not(HasSubstr("ui_walk finished")));
  const std::filesystem::path launched = folder.path() / "launched";
  for (int i = 0; i < 300 && !std::filesystem::exists(launched); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(test::ReadWholeFile(launched), "--setup --wait-pid=" + pid + "\n");
}

// The game-type screen's Visualiser entry (steered, session type 6) reaches its HUD, and the
// camera flies: two frames 120 frames apart differ.
TEST(FlarewickWalkTest, TheVisualiserEntryFliesTheCameraAlongItsPath) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path first = folder.path() / "visualiser_a.png";
  const std::filesystem::path second = folder.path() / "visualiser_b.png";
  const auto [status, text] =
      RunHeadlessWalk(program, folder.path(),
                      "budget 1500\n" + std::string(kWalkToVisualiserHud) + "idle 30\ndump " +
                          first.string() + "\nidle 120\ndump " + second.string() + "\nquit\n");
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("screen running: Ingame\\Hud_Visualiser.lua"));
  EXPECT_THAT(text, Not(HasSubstr("fireworks: ")));
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  const auto a = loom::image::ReadImageFile(first, nullptr);
  const auto b = loom::image::ReadImageFile(second, nullptr);
  ASSERT_TRUE(a.has_value() && b.has_value()) << text;
  ASSERT_EQ(a->rgba.size(), b->rgba.size());
  size_t differing = 0;
  for (size_t i = 0; i < a->rgba.size(); i += 4) {
    if (std::memcmp(&a->rgba[i], &b->rgba[i], 3) != 0) ++differing;
  }
  EXPECT_GT(differing, a->rgba.size() / 4 / 100);  // more than 1 % of the pixels moved
}

}  // namespace
}  // namespace fwk

namespace fwk {
namespace {

// The mouse through the window, as a player's: a click on the title and on the results counts as
// A, the button let go a frame after it was pressed. On the main menu the pointer over Options
// selects it and a click there goes to the options; back on the menu, which keeps Options chosen,
// the rows stand where they stood, and a click on Play, where it was drawn before, goes on. On the
// song list two notches of the wheel down move the selection to the third song, and a click
// chooses it: the song played to its results is that one. The notches are turned a step apart:
// notches turned together are stepped 150 ms apart and forgotten 450 ms on, which a slow frame
// outlasts. Each picture is taken 150 frames after the selection moved, once the selected row's
// sweep has come to rest; the second visit's is taken as it is clicked, 10 frames in.
TEST(FlarewickWalkTest, TheMouseSelectsMenuRowsAndTheWheelScrollsTheSongList) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path walk = folder.path() / "walk.txt";
  const std::filesystem::path hover = folder.path() / "hover.png";
  const std::filesystem::path wheel = folder.path() / "wheel.png";
  const std::filesystem::path again = folder.path() / "again.png";
  {
    std::ofstream out(walk);
    out << "budget 5000\nwait Main\\TitleScreen.lua\nclick 320 240\n"
        << "wait Main\\MainMenu.lua\nidle 10\npointer 320 244\nidle 150\ndump " << hover.string()
        << "\nclick 320 244\n"
        << "wait Options\\Main.lua\npress BACK\n"
        << "wait Main\\MainMenu.lua\nidle 10\ndump " << again.string() << "\nclick 320 214\n"
        << "wait Main\\SpChooseGameType.lua\npress A\n"
        << "wait Main\\ChooseSong.lua\nidle 10\npointer 320 204\nwheel -1\nwheel -1\nidle "
           "150\ndump "
        << wheel.string() << "\nclick 320 204\n"
        << "wait Ingame\\GetReady.lua\nwait Ingame\\Results.lua\nclick 320 240\n"
        << "wait Main\\MainMenu.lua\nquit\n";
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(
      program, {kFullVideoMode, "--log_file=" + log.string(), "--ui_walk=" + walk.string()},
      folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("Song results: 'quiet_orbit.wav' level 0")) << text;
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  for (const auto& [picture, golden] :
       {std::pair{hover, "main_menu_pointer"}, std::pair{again, "main_menu_second_visit"},
        std::pair{wheel, "song_list_wheel"}}) {
    std::string error;
    const auto image = loom::image::ReadImageFile(picture, &error);
    ASSERT_TRUE(image.has_value()) << error;
    EXPECT_TRUE(test::MatchesGolden(golden, image->width, image->height, image->rgba,
                                    std::filesystem::path(FWK_BINARY_DIR),
                                    test::kGameFrameChannelTolerance));
  }
}

}  // namespace
}  // namespace fwk
