// The leaderboards, profiles, first-time help, two-player and casual screens walked headless by
// the real executable: one walk reaches each in turn, the screens run in order without a script
// error, and each front-end screen's frame matches its golden. The in-game screens draw over the
// fireworks scene, which moves with the frame times, so their frames are checked by the pictures
// their elements draw rather than by a golden.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/project/app/headless_run.h"
#include "tests/support/golden_image.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The texts of a dumped frame, their wrapped lines joined by single blanks.
std::string JoinedTexts(const fs::path& frame) {
  const loom::image::RgbaImage image = ReadDump(frame);
  std::string joined;
  for (const ShownText& text : ReadShownTexts(frame, image.width, image.height)) {
    joined += (joined.empty() ? "" : " ") + text.text;
  }
  std::string single;
  for (const char c : joined) {
    if (c != ' ' || single.empty() || single.back() != ' ') single += c;
  }
  return single;
}

// A walk step that waits for a screen, lets it settle and writes its frame.
struct Stop {
  const char* screen;
  const char* dump;  // the frame's file and golden name; null for none
  uint32_t idle;     // frames between the screen running and its frame
  const char* then;  // the presses that leave it
};

// Title (with player two's controller plugged in), main menu (rows Play, Options, Leaderboards,
// Profile; it keeps the row chosen last), the leaderboards and back, the profiles with the saving
// popup, a new profile's first-time help (the port serves it as a page that stays until A goes on
// to the game types; its frame is written three seconds on), the two-player song list, count-in
// card and HUD (a duel nobody plays soon fails, so its HUD is written as soon as it runs), the
// results and back to the main menu once the profile is saved, then the looping one-player game's
// HUD. A frame or two of each screen's transition in has passed when it runs; the idles let it
// settle (the UI clock counts at most 0.1 s a frame).
const Stop kStops[] = {
    {"Main\\TitleScreen.lua", nullptr, 0, "connect 1\npress START\n"},
    {"Main\\MainMenu.lua", nullptr, 0, "press DOWN\npress DOWN\npress A\n"},
    {"Main\\LbChooseSong.lua", "lb_choose_song", 10, "press B\n"},
    {"Main\\MainMenu.lua", nullptr, 0, "press DOWN\npress A\n"},
    {"Profile\\Select.lua", "profile_select", 8, "press DOWN\npress DOWN\npress DOWN\npress A\n"},
    {"Popups\\Save.lua", "save_popup", 4, "wait Profile\\Select.lua\npress DOWN\npress A\n"},
    {"Main\\FirstTimePlay.lua", "first_play", 30, "press A\n"},
    {"Main\\SpChooseGameType.lua", nullptr, 0, "press DOWN\npress DOWN\npress A\n"},
    {"Main\\MpChooseSong.lua", "mp_choose_song", 8, "press A\n"},
    {"Ingame\\GetReady_2p.lua", "get_ready_2p", 3, ""},
    {"Ingame\\Hud_2p.lua", "hud_2p", 1, ""},
    {"Ingame\\Results.lua", nullptr, 0, "press A\n"},
    {"Main\\MainMenu.lua", nullptr, 0, "press UP\npress UP\npress UP\npress A\n"},
    {"Main\\SpChooseGameType.lua", nullptr, 0, "press DOWN\npress A\n"},
    {"Main\\ChooseSong.lua", nullptr, 0, "press A\n"},
    {"Ingame\\Hud_Casual.lua", "hud_casual", 4, "quit\n"},
};

// The front-end frames compared with goldens (rows compared from the top).
struct GoldenFrame {
  const char* name;
  uint32_t compareRows;  // window rows compared, from the top
};
const GoldenFrame kGoldenFrames[] = {{"lb_choose_song", 720},
                                     {"profile_select", 720},
                                     {"save_popup", 720},
                                     {"first_play", 720},
                                     {"mp_choose_song", 720}};

TEST(FlarewickScreensTest, EveryNewScreenRunsInOrderAndDrawsItsFrame) {
  constexpr uint32_t kBudget = 6000;
  ASSERT_TRUE(fs::is_regular_file(fs::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  test::TempFolder folder;
  const fs::path program = MakePortableFolder(folder.path(), true);
  const fs::path walk = folder.path() / "walk.txt";
  {
    std::ofstream out(walk);
    out << "budget " << kBudget << "\n";
    for (const Stop& stop : kStops) {
      out << "wait " << stop.screen << "\n";
      if (stop.idle != 0) out << "idle " << stop.idle << "\n";
      if (stop.dump != nullptr) {
        out << "dump " << (folder.path() / (std::string(stop.dump) + ".png")).string() << "\n";
      }
      out << stop.then;
    }
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(
      program, {kFullVideoMode, "--log_file=" + log.string(), "--ui_walk=" + walk.string()},
      folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  size_t from = 0;
  for (const Stop& stop : kStops) {
    if (std::string(stop.screen).rfind("Popups\\", 0) == 0) continue;  // popups have no such line
    const size_t at = text.find(std::string("screen running: ") + stop.screen, from);
    ASSERT_NE(at, std::string::npos) << stop.screen << " did not run after the screen before it";
    from = at + 1;
  }

  for (const GoldenFrame& golden : kGoldenFrames) {
    SCOPED_TRACE(golden.name);
    loom::image::RgbaImage frame = ReadDump(folder.path() / (std::string(golden.name) + ".png"));
    ASSERT_EQ(frame.width, 1280u);
    ASSERT_EQ(frame.height, 720u);
    frame.rgba.resize(size_t{frame.width} * golden.compareRows * 4);
    EXPECT_TRUE(test::MatchesGolden(golden.name, frame.width, golden.compareRows, frame.rgba,
                                    fs::path(FWK_BINARY_DIR), test::kGameFrameChannelTolerance));
  }

  // The first-play help still shows its introduction three seconds on.
  EXPECT_THAT(JoinedTexts(folder.path() / "first_play.png"),
              HasSubstr("Launch the shells on the beat"));

  // The in-game screens: the two players' names on the count-in card, their meters (UI_METER's
  // warm pixels) at UI y 420 on each half, and the casual HUD's one meter in the middle.
  const auto bright = [](uint8_t r, uint8_t g, uint8_t b) { return r > 150 && g > 150 && b > 150; };
  const auto warm = [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && b < 110 && g > 60; };
  const loom::image::RgbaImage ready = ReadDump(folder.path() / "get_ready_2p.png");
  EXPECT_GT(CountPixels(ready, {90, 330, 560, 378}, bright), 200u) << "player one's name";
  EXPECT_GT(CountPixels(ready, {570, 330, 1040, 378}, bright), 200u) << "player two's name";
  const loom::image::RgbaImage hud = ReadDump(folder.path() / "hud_2p.png");
  EXPECT_GT(CountPixels(hud, {60, 630, 420, 666}, warm), 300u) << "player one's meter";
  EXPECT_GT(CountPixels(hud, {540, 630, 900, 666}, warm), 300u) << "player two's meter";
  const loom::image::RgbaImage casual = ReadDump(folder.path() / "hud_casual.png");
  EXPECT_GT(CountPixels(casual, {270, 630, 690, 666}, warm), 300u) << "the casual HUD's meter";
  EXPECT_EQ(CountPixels(casual, {60, 630, 260, 666}, warm), 0u) << "only one meter";
}

// What each kind of game is, where the kinds are chosen: the chosen kind's own line over the menu
// (the first kind's, then the Visualiser's as the choice moves), whose frame matches its golden;
// and the Visualiser's screen welcomes the player with how to pick music on the desktop.
TEST(FlarewickScreensTest, TheGameTypesAndTheVisualiserSayWhatEachIs) {
  test::TempFolder folder;
  const fs::path program = MakePortableFolder(folder.path(), true);
  const fs::path first = folder.path() / "game_types.png";
  const fs::path visualiserRow = folder.path() / "visualiser_row.png";
  const fs::path visualiser = folder.path() / "visualiser.png";
  const WalkRun run = RunHeadlessWalk(
      program, folder.path(),
      "budget 600\nwait Main\\TitleScreen.lua\npress START\nwait Main\\MainMenu.lua\npress A\n"
      "wait Main\\SpChooseGameType.lua\nidle 8\ndump " +
          first.string() + "\npress DOWN\npress DOWN\npress DOWN\nidle 2\ndump " +
          visualiserRow.string() + "\npress A\nwait Ingame\\Hud_Visualiser.lua\nidle 8\ndump " +
          visualiser.string() + "\nquit\n",
      {kFullVideoMode});
  ASSERT_EQ(run.status, 0) << run.log;
  EXPECT_THAT(JoinedTexts(first),
              HasSubstr("Light the sky song by song and chase the best grade."));
  const std::string welcome =
      "Welcome to the Flarewick Visualiser. Choose Select Music here or in the pause menu to play "
      "music files from your PC to a spectacular firework show.";
  EXPECT_THAT(JoinedTexts(visualiserRow), HasSubstr(welcome));
  EXPECT_THAT(JoinedTexts(visualiser), HasSubstr(welcome));
  const loom::image::RgbaImage frame = ReadDump(first);
  ASSERT_EQ(frame.height, 720u);
  EXPECT_TRUE(test::MatchesGolden("game_types", frame.width, frame.height, frame.rgba,
                                  fs::path(FWK_BINARY_DIR), test::kGameFrameChannelTolerance));
}

// A walk on a fresh portable folder (which `prepare` may change first) with a frame before and
// one after a step: `reach` leads to the screen, whose frame is taken 8 frames on; then `act`,
// `settle`, the second frame, and `leave`.
struct BeforeAndAfter {
  std::string log;
  std::string afterDumped;  // the log's line for the second frame
  loom::image::RgbaImage before;
  loom::image::RgbaImage after;
};

template <typename Prepare>
BeforeAndAfter WalkBeforeAndAfter(const std::string& reach, const std::string& act,
                                  const std::string& settle, const std::string& leave,
                                  Prepare prepare) {
  test::TempFolder folder;
  const fs::path program = MakePortableFolder(folder.path(), true);
  prepare(folder.path() / "resources" / "userdata");
  const fs::path before = folder.path() / "before.png";
  const fs::path after = folder.path() / "after.png";
  const WalkRun run =
      RunHeadlessWalk(program, folder.path(),
                      reach + "idle 8\ndump " + before.string() + "\n" + act + settle + "dump " +
                          after.string() + "\n" + leave + "quit\n",
                      {kFullVideoMode});
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_THAT(run.log, Not(HasSubstr("[script] [error]")));
  EXPECT_THAT(run.log, HasSubstr("ui_walk finished"));
  return {run.log, "dumped " + after.string(), ReadDump(before), ReadDump(after)};
}

// The pixels of `band` that are light in `after` and were not in `before`: text drawn between
// the two frames over a scene that stood still.
uint32_t NewLightPixels(const loom::image::RgbaImage& before, const loom::image::RgbaImage& after,
                        PixelRect band) {
  const auto light = [](const uint8_t* p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; };
  if (before.width != after.width || before.height != after.height) return 0;
  uint32_t n = 0;
  for (uint32_t y = band.y0; y < band.y1 && y < after.height; ++y) {
    for (uint32_t x = band.x0; x < band.x1 && x < after.width; ++x) {
      const size_t at = (size_t{y} * after.width + x) * 4;
      n += light(&after.rgba[at]) && !light(&before.rgba[at]) ? 1 : 0;
    }
  }
  return n;
}

// Two players with one controller: choosing the two-player game says, under the menu, that it
// needs two controllers and stays on the game types; once player two's controller is in, the
// same choice goes on to the two-player song list.
TEST(FlarewickScreensTest, TheTwoPlayerGameWaitsForPlayerTwosController) {
  const BeforeAndAfter run = WalkBeforeAndAfter(
      "wait Main\\TitleScreen.lua\npress START\nwait Main\\MainMenu.lua\npress A\n"
      "wait Main\\SpChooseGameType.lua\npress DOWN\npress DOWN\n",
      "press A\n", "idle 8\n", "connect 1\nidle 5\npress A\nwait Main\\MpChooseSong.lua\n",
      [](const fs::path&) {});
  const size_t refusedAt = run.log.find(run.afterDumped);
  ASSERT_NE(refusedAt, std::string::npos);
  EXPECT_EQ(run.log.rfind("screen running: Main\\MpChooseSong.lua", refusedAt), std::string::npos)
      << "the song list ran with one controller";
  EXPECT_GT(NewLightPixels(run.before, run.after, {150, 560, 1130, 680}), 2000u)
      << "the two-controller line under the menu";
}

// The saving popup's failures, each from the Profile screen's Save: with no storage device to
// choose (the user folder cannot take a file) and with a save that fails (the player's profile
// folder is a file). The popup shows its line in place of "Saving..." and goes when A is
// pressed.
TEST(FlarewickScreensTest, TheSavingPopupSaysWhenTheProgressWasNotKept) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& userData);
  };
  const Case cases[] = {
      {"no storage device",
       [](const fs::path& userData) {
         fs::create_directories(userData / ".device-probe" / "held");
       }},
      {"the save fails",
       [](const fs::path& userData) {
         fs::create_directories(userData / "4E4D2017" / "profile");
         std::ofstream(userData / "4E4D2017" / "profile" / "User") << "not a folder";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BeforeAndAfter run = WalkBeforeAndAfter(
        "wait Main\\TitleScreen.lua\npress START\nwait Main\\MainMenu.lua\n"
        "press DOWN\npress DOWN\npress DOWN\npress A\nwait Profile\\Select.lua\n"
        "press DOWN\npress DOWN\npress DOWN\n",
        "press A\n", "wait Popups\\Save.lua\nidle 20\n", "press A\nwait Profile\\Select.lua\n",
        c.prepare);
    // "Saving..." would end before x 300; the failures' lines run on past it and wrap.
    EXPECT_GT(NewLightPixels(run.before, run.after, {300, 570, 1250, 715}), 1000u)
        << "the failure's line";
  }
}

}  // namespace
}  // namespace fwk
