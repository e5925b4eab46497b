// Every text of the front end readable against what lies behind it: one walk through every
// front-end screen and options page, run twice by the real executable, once as built and once
// with the interface's texts left out (ui_hide_text). The pixels in which the two frames of a
// screen differ are its texts; each line of text is measured where its glyphs are solid, between
// its pixels and the same pixels without the text, as a contrast ratio of relative luminances.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/project/app/headless_run.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace text_contrast {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The least ratio of a line of text, and of a heading (a line at least kHeadingRows tall, a
// font of 24 pixels or more at 1280x720).
constexpr double kTextRatio = 4.5;
constexpr double kHeadingRatio = 3.0;
constexpr uint32_t kHeadingRows = 40;
// A pixel is a text's when a channel differs by more than this between the frames: well above
// what a scene drawn twice differs by (the goldens' tolerance is 16).
constexpr int kTextDifference = 24;
// Rows of one line closer than this belong together (dots, accents); glyphs of one line further
// apart than this are two texts (a row's title and its value).
constexpr uint32_t kLineGapRows = 4;
constexpr uint32_t kTextGapColumns = 18;
// A glyph's solid pixels are within this of its colour; a line with fewer than kLeastPixels of
// them is the scene's noise, not a text.
constexpr int kSolidGlyph = 40;
constexpr size_t kLeastPixels = 30;

double Luminance(const uint8_t* p) {
  const auto linear = [](uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(p[0]) + 0.7152 * linear(p[1]) + 0.0722 * linear(p[2]);
}

double Ratio(const uint8_t* a, const uint8_t* b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int Difference(const uint8_t* a, const uint8_t* b) {
  int most = 0;
  for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int{a[c]} - int{b[c]}));
  return most;
}

// One line of text found in a screen's frames: its box, its solid pixels and its ratio (the
// tenth of its pixels that stand out least).
struct TextLine {
  uint32_t x0, y0, x1, y1;
  size_t pixels;
  double ratio;
  bool heading() const { return y1 - y0 >= kHeadingRows; }
};

std::vector<TextLine> FindTextLines(const loom::image::RgbaImage& drawn,
                                    const loom::image::RgbaImage& bare) {
  std::vector<TextLine> lines;
  if (drawn.width != bare.width || drawn.height != bare.height) return lines;
  const uint32_t w = drawn.width, h = drawn.height;
  const auto at = [&](const loom::image::RgbaImage& image, uint32_t x, uint32_t y) {
    return &image.rgba[(size_t{y} * w + x) * 4];
  };
  std::vector<uint8_t> text(size_t{w} * h);
  std::vector<bool> row(h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const bool differs = Difference(at(drawn, x, y), at(bare, x, y)) > kTextDifference;
      text[size_t{y} * w + x] = differs;
      if (differs) row[y] = true;
    }
  }
  for (uint32_t y = 0; y < h;) {
    if (!row[y]) {
      ++y;
      continue;
    }
    uint32_t end = y + 1;
    for (uint32_t gap = 0; end < h && gap <= kLineGapRows; ++end) gap = row[end] ? 0 : gap + 1;
    while (!row[end - 1]) --end;
    std::vector<bool> column(w);
    for (uint32_t yy = y; yy < end; ++yy) {
      for (uint32_t x = 0; x < w; ++x) column[x] = column[x] || text[size_t{yy} * w + x];
    }
    for (uint32_t x = 0; x < w;) {
      if (!column[x]) {
        ++x;
        continue;
      }
      uint32_t right = x + 1;
      for (uint32_t gap = 0; right < w && gap <= kTextGapColumns; ++right) {
        gap = column[right] ? 0 : gap + 1;
      }
      while (!column[right - 1]) --right;
      // The glyphs' colour is that of the pixel the text changed most; its solid pixels are
      // the changed ones of that colour.
      const uint8_t* glyph = nullptr;
      int most = -1;
      for (uint32_t yy = y; yy < end; ++yy) {
        for (uint32_t xx = x; xx < right; ++xx) {
          const int d = Difference(at(drawn, xx, yy), at(bare, xx, yy));
          if (text[size_t{yy} * w + xx] && d > most) most = d, glyph = at(drawn, xx, yy);
        }
      }
      std::vector<double> ratios;
      for (uint32_t yy = y; yy < end; ++yy) {
        for (uint32_t xx = x; xx < right; ++xx) {
          if (!text[size_t{yy} * w + xx] || Difference(at(drawn, xx, yy), glyph) > kSolidGlyph) {
            continue;
          }
          ratios.push_back(Ratio(at(drawn, xx, yy), at(bare, xx, yy)));
        }
      }
      if (ratios.size() >= kLeastPixels) {
        std::sort(ratios.begin(), ratios.end());
        lines.push_back({x, y, right, end, ratios.size(), ratios[ratios.size() / 10]});
      }
      x = right;
    }
    y = end;
  }
  return lines;
}

// The front end's screens and pages, each waited for, let settle and written, and the presses
// that lead on. The main menu's rows: Play, Options, Leaderboards, Profile (it keeps the row
// chosen last); the hub's: How to Play, Gamepad Controls, Keyboard Controls, Timing Calibration,
// Options, Graphics, Credits (it keeps the row of the page it was left for). The hub is written
// twice: with its first row chosen and with its last.
struct Stop {
  const char* screen;
  const char* frame;  // null: not written
  const char* then;
};
const Stop kStops[] = {
    {"Main\\TitleScreen.lua", "title", "connect 1\npress START\n"},
    {"Main\\MainMenu.lua", "main_menu", "press A\n"},
    {"Main\\SpChooseGameType.lua", "game_types", "press A\n"},
    {"Main\\ChooseSong.lua", "song_list", "press B\n"},
    {"Main\\SpChooseGameType.lua", nullptr, "press DOWN\npress DOWN\npress A\n"},
    {"Main\\MpChooseSong.lua", "two_player_songs", "press B\n"},
    {"Main\\SpChooseGameType.lua", nullptr, "press B\n"},
    {"Main\\MainMenu.lua", nullptr, "press DOWN\npress DOWN\npress A\n"},
    {"Main\\LbChooseSong.lua", "leaderboards", "press B\n"},
    {"Main\\MainMenu.lua", nullptr, "press DOWN\npress A\n"},
    {"Profile\\Select.lua", "profiles", "press B\n"},
    {"Main\\MainMenu.lua", nullptr, "press UP\npress UP\npress A\n"},
    {"Options\\Main.lua", "help_and_options", "press A\n"},
    {"Options\\HowToPlay.lua", "how_to_play", "press B\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    {"Options\\Controls.lua", "gamepad_controls", "press B\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    {"Options\\Keyboard.lua", "keyboard_controls", "press B\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    {"Options\\Calibration.lua", "calibration", "press B\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    {"Options\\Options.lua", "options", "press B\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    {"Options\\Graphics.lua", "graphics", "press B\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    // The credits roll fades each line in at the foot of its panel and out at the top, so any
    // frame of it holds a line on its way in: it is not measured.
    {"Options\\Credits.lua", nullptr, "press B\n"},
    {"Options\\Main.lua", "help_and_options_last_row", "quit\n"},
};

std::string WalkInto(const fs::path& frames) {
  std::string walk = "budget 12000\n";
  for (const Stop& stop : kStops) {
    walk += std::string("wait ") + stop.screen + "\n";
    if (stop.frame != nullptr) {
      walk += "idle 8\ndump " + (frames / (std::string(stop.frame) + ".png")).string() + "\n";
    }
    walk += stop.then;
  }
  return walk;
}

TEST(FlarewickTextContrastTest, EveryFrontEndTextStandsOutFromWhatLiesBehindIt) {
  ASSERT_TRUE(fs::is_regular_file(fs::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  test::TempFolder folder;
  const fs::path drawnFolder = folder.path() / "drawn";
  const fs::path bareFolder = folder.path() / "bare";
  const fs::path drawnProgram = MakePortableFolder(drawnFolder, true);
  const fs::path bareProgram = MakePortableFolder(bareFolder, true);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The two runs at once: each is one process with frames of its own.
  const auto run = [](const fs::path& program, const fs::path& folder, bool bare, int& status,
                      std::string& log) {
    const fs::path walk = folder / "walk.txt";
    std::ofstream(walk) << WalkInto(folder);
    std::vector<std::string> arguments = {"--log_file=" + (folder / "flarewick.log").string(),
                                          "--ui_walk=" + walk.string()};
    if (bare) arguments.push_back("--ui_hide_text=true");
    status = RunProgram(program, arguments, folder / "output.txt");
    log = test::ReadWholeFile(folder / "flarewick.log");
  };
  int drawnStatus = -1, bareStatus = -1;
  std::string drawnLog, bareLog;
  std::thread bareRun(run, bareProgram, bareFolder, true, std::ref(bareStatus), std::ref(bareLog));
  run(drawnProgram, drawnFolder, false, drawnStatus, drawnLog);
  bareRun.join();
  ASSERT_EQ(drawnStatus, 0) << drawnLog;
  ASSERT_EQ(bareStatus, 0) << bareLog;
  EXPECT_THAT(drawnLog, Not(HasSubstr("[script] [error]")));

  for (const Stop& stop : kStops) {
    if (stop.frame == nullptr) continue;
    SCOPED_TRACE(stop.screen);
    const std::string file = std::string(stop.frame) + ".png";
    const loom::image::RgbaImage drawn = ReadDump(drawnFolder / file);
    const loom::image::RgbaImage bare = ReadDump(bareFolder / file);
    const std::vector<TextLine> lines = FindTextLines(drawn, bare);
    EXPECT_FALSE(lines.empty()) << stop.frame << ": no text found";
    for (const TextLine& line : lines) {
      const double least = line.heading() ? kHeadingRatio : kTextRatio;
      std::printf("%-26s x %4u-%4u y %3u-%3u %6zu px  %5.2f : 1%s\n", stop.frame, line.x0, line.x1,
                  line.y0, line.y1, line.pixels, line.ratio, line.ratio < least ? "  too low" : "");
      EXPECT_GE(line.ratio, least) << stop.frame << ": the text at x " << line.x0 << "-" << line.x1
                                   << ", y " << line.y0 << "-" << line.y1;
    }
  }
}

// The measure itself, on frames made here: a light line on a dark bar reads, the same line over
// a light block beside it does not, and a scene that differs only a little is no text.
TEST(TextContrastMeasureTest, TellsAReadableLineFromOneThatIsNot) {
  loom::image::RgbaImage bare;
  bare.width = 200;
  bare.height = 100;
  bare.rgba.assign(size_t{200} * 100 * 4, 255);
  const auto fill = [](loom::image::RgbaImage& image, uint32_t x0, uint32_t y0, uint32_t x1,
                       uint32_t y1, uint8_t r, uint8_t g, uint8_t b) {
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        uint8_t* p = &image.rgba[(size_t{y} * image.width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b;
      }
    }
  };
  fill(bare, 0, 0, 100, 100, 20, 24, 60);       // a dark bar on the left
  fill(bare, 100, 0, 200, 100, 230, 190, 190);  // a light pink block on the right
  loom::image::RgbaImage drawn = bare;
  fill(drawn, 10, 10, 60, 30, 240, 240, 240);    // light glyphs on the bar
  fill(drawn, 120, 10, 170, 30, 255, 200, 170);  // rose glyphs on the block
  fill(drawn, 10, 60, 90, 80, 30, 30, 70);       // the bar a shade lighter: no text
  const std::vector<TextLine> lines = FindTextLines(drawn, bare);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_GT(lines[0].ratio, 10.0);
  EXPECT_LT(lines[1].ratio, 1.3);
}

}  // namespace
}  // namespace text_contrast
}  // namespace fwk
