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

// A walk step that waits for a screen, lets it settle and writes its frame.
struct Stop {
  const char* screen;
  const char* dump;  // the frame's file and golden name; null for none
  uint32_t idle;     // frames between the screen running and its frame
  const char* then;  // the presses that leave it
};

// Title, main menu (rows Play, Options, Leaderboards, Profile; it keeps the row chosen last),
// the leaderboards and back, the profiles with the saving popup, a new profile's first-time help
// (the port serves it as a page that goes straight on to the game types), the two-player song list, count-in card and HUD (a duel nobody plays soon fails, so its HUD is
// written as soon as it runs), the results and back to the main menu, then the looping one-player
// game's HUD. A frame or two of each screen's transition in has passed when it runs; the idles
// let it settle (the UI clock counts at most 0.1 s a frame).
const Stop kStops[] = {
    {"Main\\TitleScreen.lua", nullptr, 0, "press START\n"},
    {"Main\\MainMenu.lua", nullptr, 0, "press DOWN\npress DOWN\npress A\n"},
    {"Main\\LbChooseSong.lua", "lb_choose_song", 10, "press B\n"},
    {"Main\\MainMenu.lua", nullptr, 0, "press DOWN\npress A\n"},
    {"Profile\\Select.lua", "profile_select", 8, "press DOWN\npress DOWN\npress DOWN\npress A\n"},
    {"Popups\\Save.lua", "save_popup", 4, "idle 20\npress DOWN\npress A\n"},
    {"Main\\FirstTimePlay.lua", nullptr, 0, ""},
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
  const int status = RunProgram(program, {"--log_file=" + log.string(), "--ui_walk=" + walk.string()},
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
                                    fs::path(FWK_BINARY_DIR)));
  }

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

}  // namespace
}  // namespace fwk
