// The menus that open over play, walked headless by the real executable: the pause over a song's
// HUD and the Visualiser's START menu. Each draws its rows on a dark panel of its own, centred on
// the screen, so the panel is matched with its golden while the show goes on around it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/project/app/headless_run.h"
#include "tests/support/golden_image.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct PopupFrame {
  const char* golden;
  std::string walk;  // from the title to the open popup
};

// The popups' panel in window pixels, a few pixels inside its edges: centred on the window.
constexpr PixelRect kPanel = {324, 259, 956, 425};

class FlarewickPopupTest : public ::testing::TestWithParam<PopupFrame> {};

TEST_P(FlarewickPopupTest, ThePopupShowsItsOwnRows) {
  const PopupFrame popup = GetParam();
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path picture = folder.path() / "popup.png";
  const auto [status, text] = RunHeadlessWalk(
      program, folder.path(), popup.walk + "idle 30\ndump " + picture.string() + "\nquit\n",
      {kFullVideoMode});
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("dumped " + picture.string()));
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  const loom::image::RgbaImage image = ReadDump(picture);
  ASSERT_EQ(image.width, 1280u);
  ASSERT_EQ(image.height, 720u);
  // The panel, in the rows between its top edge and its first row's text, is as wide either side
  // of the window's middle: the menu stands in the middle of the screen.
  for (const uint32_t y : {257u, 262u}) {
    const auto [first, last] = PanelColumns(image, y);
    EXPECT_GT(last - first, 500u) << "row " << y << ": no panel across the middle";
    EXPECT_NEAR((first + last + 1) / 2.0, image.width / 2.0, 2.0)
        << "row " << y << ": the panel spans x " << first << " to " << last;
  }
  EXPECT_TRUE(test::MatchesGolden(popup.golden, kPanel.x1 - kPanel.x0, kPanel.y1 - kPanel.y0,
                                  CropPixels(image, kPanel), std::filesystem::path(FWK_BINARY_DIR),
                                  test::kGameFrameChannelTolerance));
}

// The pause over the one-player game's first song: Resume, Restart and Quit. The Visualiser's
// menu without music of the player's: Resume and Quit.
INSTANTIATE_TEST_SUITE_P(
    Popups, FlarewickPopupTest,
    ::testing::Values(PopupFrame{"pause_menu",
                                 "wait Main\\TitleScreen.lua\npress START\n"
                                 "wait Main\\MainMenu.lua\npress A\n"
                                 "wait Main\\SpChooseGameType.lua\npress A\n"
                                 "wait Main\\ChooseSong.lua\npress A\n"
                                 "wait Ingame\\Hud.lua\npress START\nwait Popups\\Pause.lua\n"},
                      PopupFrame{"visualiser_menu",
                                 std::string(kWalkToVisualiserHud) +
                                     "press START\nwait Popups\\VisualiserMenu.lua\n"}),
    [](const ::testing::TestParamInfo<PopupFrame>& info) {
      return std::string(info.param.golden);
    });

// Controllers pulled out in the middle of a song. In a one-player song player two's controller
// is nobody's in the song (the game then names every port without a controller): the HUD stays
// without a popup; the player's own going pauses the song, though the keyboard keeps its port
// connected. In a duel player two's controller going pauses the song, so that play waits for it;
// the walk pulls it out as soon as the HUD runs, since a duel nobody plays soon fails.
TEST(FlarewickPadRemovedTest, APlayersControllerGoneMidSongPausesTheSong) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const auto [status, text] = RunHeadlessWalk(
      program, folder.path(),
      "budget 3000\n"
      "wait Main\\TitleScreen.lua\nconnect 1\npress START\n"
      "wait Main\\MainMenu.lua\npress A\n"
      "wait Main\\SpChooseGameType.lua\npress A\n"
      "wait Main\\ChooseSong.lua\npress A\n"
      // The HUD runs for the walk only while no popup is over it.
      "wait Ingame\\Hud.lua\ndisconnect 1\nidle 4\nwait Ingame\\Hud.lua\nconnect 1\n"
      "disconnect 0\nwait Popups\\Pause.lua\npress DOWN\npress DOWN\npress A\n"
      "wait Main\\MainMenu.lua\npress A\n"
      "wait Main\\SpChooseGameType.lua\npress DOWN\npress DOWN\npress A\n"
      "wait Main\\MpChooseSong.lua\nidle 8\npress A\n"
      "wait Ingame\\Hud_2p.lua\ndisconnect 1\nwait Popups\\Pause.lua\nquit\n");
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  const size_t one = text.find("controller 0 disconnected");
  const size_t duel = text.find("screen running: Ingame\\Hud_2p.lua");
  ASSERT_NE(one, std::string::npos) << text;
  ASSERT_NE(duel, std::string::npos) << text;
  EXPECT_LT(text.find("Popups\\Pause.lua runs", one), duel) << text;
  EXPECT_NE(text.find("Popups\\Pause.lua runs", duel), std::string::npos) << text;
}

}  // namespace
}  // namespace fwk
