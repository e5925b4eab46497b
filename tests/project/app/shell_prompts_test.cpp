// The shells' prompts in the real executable's own frames: a duel with one controller, where
// player two misses every shell, written every half second of music from the count-in on. A
// prompt is a round face on a clear cell, so no frame's sky holds an opaque square of one grey
// (the look of a picture drawn without its transparency).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/project/app/headless_run.h"
#include "tests/support/golden_image.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;

// Music times from the count-in on, while the first shells fly with their prompts.
constexpr int kFrames = 8;
constexpr int kFirstMs = 500;
constexpr int kMsApart = 500;
// A prompt is about 35 pixels tall; a stand-in's streak runs corner to corner, so the squares
// either side of it are smaller.
constexpr uint32_t kSquare = 12;
constexpr uint32_t kStep = 6;

// The top-left corners of the kSquare-pixel squares above `bottom` whose pixels are all one
// grey, tried every kStep pixels.
std::vector<std::pair<uint32_t, uint32_t>> GreySquares(const loom::image::RgbaImage& image,
                                                       uint32_t bottom) {
  std::vector<std::pair<uint32_t, uint32_t>> found;
  auto at = [&image](uint32_t x, uint32_t y) {
    return &image.rgba[(size_t{y} * image.width + x) * 4];
  };
  for (uint32_t y = 0; y + kSquare <= bottom && y + kSquare <= image.height; y += kStep) {
    for (uint32_t x = 0; x + kSquare <= image.width; x += kStep) {
      const uint8_t* first = at(x, y);
      const bool grey = std::abs(first[0] - first[1]) < 8 && std::abs(first[1] - first[2]) < 8 &&
                        first[0] > 30 && first[0] < 235;
      if (!grey) continue;
      bool same = true;
      for (uint32_t dy = 0; dy < kSquare && same; ++dy) {
        for (uint32_t dx = 0; dx < kSquare && same; ++dx) {
          const uint8_t* p = at(x + dx, y + dy);
          same = p[0] == first[0] && p[1] == first[1] && p[2] == first[2];
        }
      }
      if (same) found.emplace_back(x, y);
    }
  }
  return found;
}

TEST(FlarewickShellPromptsTest, ADuelsSkiesHoldNoOpaqueGreySquare) {
  ASSERT_TRUE(fs::is_regular_file(fs::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  test::TempFolder folder;
  const fs::path program = MakePortableFolder(folder.path(), true);
  const fs::path walk = folder.path() / "walk.txt";
  auto frame = [&folder](int i) { return folder.path() / ("duel" + std::to_string(i) + ".png"); };
  {
    std::ofstream out(walk);
    // Player two's controller is connected (the duel asks for it) and never pressed: every one of
    // its shells is a miss.
    out << "budget 3000\nwait Main\\TitleScreen.lua\nconnect 1\npress START\n"
           "wait Main\\MainMenu.lua\npress A\n"
           "wait Main\\SpChooseGameType.lua\npress DOWN\npress DOWN\npress A\n"
           "wait Main\\MpChooseSong.lua\nidle 8\npress A\n"
           "wait Ingame\\GetReady_2p.lua\n";
    for (int i = 0; i < kFrames; ++i) {
      out << "at " << kFirstMs + i * kMsApart << " dump " << frame(i).string() << "\n";
    }
    out << "quit\n";
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(
      program, {kFullVideoMode, "--log_file=" + log.string(), "--ui_walk=" + walk.string()},
      folder.path() / "output.txt");
  ASSERT_EQ(status, 0) << test::ReadWholeFile(log);
  for (int i = 0; i < kFrames; ++i) {
    const loom::image::RgbaImage image = ReadDump(frame(i));
    ASSERT_EQ(image.height, 720u);
    // The sky and the island, above the HUD's buttons.
    const auto squares = GreySquares(image, 440);
    EXPECT_TRUE(squares.empty()) << frame(i) << ": a grey square at " << squares.front().first
                                 << ", " << squares.front().second;
  }
}

// The extent, in window pixels across and down, of the white mark drawn inside `cell` (the
// middle half of a legend glyph, inside its white rim).
std::pair<uint32_t, uint32_t> MarkExtent(const loom::image::RgbaImage& image, PixelRect cell) {
  uint32_t x0 = cell.x1, x1 = cell.x0, y0 = cell.y1, y1 = cell.y0;
  for (uint32_t y = cell.y0; y < cell.y1; ++y) {
    for (uint32_t x = cell.x0; x < cell.x1; ++x) {
      const uint8_t* p = &image.rgba[(size_t{y} * image.width + x) * 4];
      if (p[0] < 200 || p[1] < 200 || p[2] < 200) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x + 1);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y + 1);
    }
  }
  return {x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0};
}

// The one-player HUD's legend of the lanes' buttons labels them as the shells do, in each label
// setting (the player's choice, here given by its flag): in the default (automatic) setting, which
// on the keyboard gives the D-pad's arrows, its B glyph, right of the legend's middle, holds an
// arrow pointing right (wider than tall); with letters it holds the letter B on the red face (the
// glyph's middle matches its golden); with no labels there is no legend, as there is no label on
// the shells.
TEST(FlarewickShellPromptsTest, TheHudsLegendLabelsTheLanesAsTheShellsDo) {
  // The legend's B glyph at interface (590, 400), 28 units a side: the middle half of it.
  constexpr PixelRect kMiddle = {1166, 590, 1194, 611};
  const auto red = [](uint8_t r, uint8_t g, uint8_t b) { return r > 150 && g < 100 && b < 100; };
  struct Case {
    const char* name;
    std::vector<std::string> flags;
  };
  const Case cases[] = {{"automatic", {}},
                        {"letters", {"--fwk_redaro_labels=2"}},
                        {"none", {"--fwk_redaro_labels=0"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    const fs::path program = MakePortableFolder(folder.path(), true);
    const fs::path picture = folder.path() / "hud.png";
    const WalkRun run = RunHeadlessWalk(
        program, folder.path(),
        "budget 3000\nwait Main\\TitleScreen.lua\npress START\n"
        "wait Main\\MainMenu.lua\npress A\nwait Main\\SpChooseGameType.lua\npress A\n"
        "wait Main\\ChooseSong.lua\npress A\nwait Ingame\\Hud.lua\nidle 1\ndump " +
            picture.string() + "\nquit\n",
        WithFullVideoMode(c.flags));
    ASSERT_EQ(run.status, 0) << run.log;
    const loom::image::RgbaImage image = ReadDump(picture);
    ASSERT_EQ(image.height, 720u);
    if (c.flags.empty()) {
      const auto [wide, tall] = MarkExtent(image, kMiddle);
      EXPECT_GT(wide, tall) << "not an arrow pointing right";
      EXPECT_GT(wide, 10u);
    } else if (std::string(c.name) == "letters") {
      EXPECT_TRUE(test::MatchesGolden("hud_legend_letter_b", kMiddle.x1 - kMiddle.x0,
                                      kMiddle.y1 - kMiddle.y0, CropPixels(image, kMiddle),
                                      fs::path(FWK_BINARY_DIR), test::kGameFrameChannelTolerance));
    } else {
      EXPECT_EQ(CountPixels(image, {1150, 570, 1210, 630}, red), 0u) << "a legend without labels";
    }
  }
}

}  // namespace
}  // namespace fwk
