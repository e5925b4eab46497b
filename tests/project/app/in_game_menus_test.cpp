// The menus that open over play, walked headless by the real executable: the pause over a song's
// HUD and the Visualiser's START menu. Each draws its rows on a dark panel of its own, so the
// panel is matched with its golden while the show goes on around it.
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

// The popups' panel in window pixels, a few pixels inside its edges.
constexpr PixelRect kPanel = {404, 259, 1036, 425};

class FlarewickPopupTest : public ::testing::TestWithParam<PopupFrame> {};

TEST_P(FlarewickPopupTest, ThePopupShowsItsOwnRows) {
  const PopupFrame popup = GetParam();
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path picture = folder.path() / "popup.png";
  const auto [status, text] = RunHeadlessWalk(
      program, folder.path(), popup.walk + "idle 30\ndump " + picture.string() + "\nquit\n");
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("dumped " + picture.string()));
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
  const loom::image::RgbaImage image = ReadDump(picture);
  ASSERT_EQ(image.width, 1280u);
  ASSERT_EQ(image.height, 720u);
  EXPECT_TRUE(test::MatchesGolden(popup.golden, kPanel.x1 - kPanel.x0, kPanel.y1 - kPanel.y0,
                                  CropPixels(image, kPanel),
                                  std::filesystem::path(FWK_BINARY_DIR), test::kGameFrameChannelTolerance));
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

}  // namespace
}  // namespace fwk
