// The options screens walked headless in the real executable: the options page with the port's
// rows, the timing calibration moved two steps and confirmed, the controls and how to play. Each
// screen's frame is matched with its golden, and the confirmed offset reaches the configuration
// file beside the executable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "project/src/string_tables.h"
#include "runtime/filesystem/atomic_file.h"
#include "runtime/image/image_file.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/golden_image.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The offset the file holds, or nothing.
std::optional<int> SavedOffset(const std::filesystem::path& config) {
  const std::optional<std::string> text = ConfigValue(config, "fwk_timing_offset_ms");
  if (!text) return std::nullopt;
  return std::stoi(*text);
}

using WalkSteps = std::vector<std::pair<std::string, std::string>>;

// The walk's screens ran in the order of `steps`, without a script error.
void ExpectScreensInOrder(const std::string& text, const WalkSteps& steps) {
  size_t at = 0;
  for (const auto& [screen, presses] : steps) {
    const size_t found = text.find("screen running: " + screen, at);
    ASSERT_NE(found, std::string::npos) << screen << " after offset " << at << "\n" << text;
    at = found + 1;
  }
  EXPECT_THAT(text, Not(HasSubstr("[script] [error]")));
}

void ExpectFrameMatches(const std::filesystem::path& file, const std::string& golden) {
  SCOPED_TRACE(golden);
  std::string error;
  const auto image = loom::image::ReadImageFile(file, &error);
  ASSERT_TRUE(image.has_value()) << error;
  EXPECT_TRUE(test::MatchesGolden(golden, image->width, image->height, image->rgba,
                                  std::filesystem::path(FWK_BINARY_DIR),
                                  test::kGameFrameChannelTolerance));
}

// The spinner rows the log names after the line `step` of a walk ("spinner rows: a: b | c: d"),
// the first such line after `from`.
std::string SpinnerRowsAfter(const std::string& log, const std::string& step, size_t from = 0) {
  const size_t at = log.find(step + " runs", from);
  if (at == std::string::npos) return "(" + step + " not run)";
  const std::string prefix = "spinner rows: ";
  const size_t rows = log.find(prefix, at);
  if (rows == std::string::npos) return "(no spinner rows)";
  return log.substr(rows + prefix.size(), log.find('\n', rows) - rows - prefix.size());
}

// The options screens walked headless in the real executable, each screen's frame matched with
// its golden; on the way every row a player can change is changed (the options page's saved with
// A, the calibration's offset confirmed two steps on, the graphics page's applied as they step).
// A second run on the same folder shows each page as the first left it: the offset reaches the
// configuration file, the options page's settings the profile; there B leaves the options page
// with its rows as they were on entry.
TEST(FlarewickOptionsWalkTest, EveryChoiceOfThePagesIsKeptAcrossARestart) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path config = program.parent_path() / "flarewick.toml";
  // The file also sets a flag of the checks, to the fixed step the run is given anyway: the start
  // names the line in a warning.
  std::ofstream(config) << "[FWK.Gameplay]\nfwk_timing_offset_ms = 30\n[Debug]\nfixed_frame_rate = "
                        << kCheckFrameRate << "\n";
  const std::vector<std::pair<std::string, std::string>> goldens = {
      {"Options\\Options.lua", "options_page"},
      {"Options\\Calibration.lua", "calibration_page_two_steps"},
      {"Options\\Controls.lua", "controls_page"},
      {"Options\\HowToPlay.lua", "how_to_play_page"},
      {"Options\\Options.lua", "options_page_changed"},
  };
  const auto dump = [&](size_t i) {
    return "idle 40\ndump " + (folder.path() / (goldens[i].second + ".png")).string() + "\n";
  };
  // Each screen the walk waits for, and the pad presses that then lead on. The hub lists How to
  // Play, Controls, Keyboard, Calibration, Options, Graphics and Credits, and keeps the row of the
  // page it was left for. On the options page: the labels one on, the sound volume three steps
  // down, the music volume five, the vibration off; the hub saves them. On the graphics page:
  // VSync off, the frame rate shown, FSR upscaling, FXAA, a 2x texture filter and 4:3; the
  // display mode, the resolution and the render scale are left as they are, as the window they
  // make is the goldens' and the rasteriser's cost. The hub writes the profile behind the saving
  // popup, which the walk waits out before it goes on.
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"Main\\TitleScreen.lua", "press START"},
      {"Main\\MainMenu.lua", "press DOWN\npress A"},
      {"Options\\Main.lua", "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress A"},
      {"Options\\Options.lua", dump(0) +
                                   "press RIGHT\npress DOWN\npress LEFT\npress LEFT\npress LEFT\n"
                                   "press DOWN\npress LEFT\npress LEFT\npress LEFT\npress LEFT\n"
                                   "press LEFT\npress DOWN\npress RIGHT\n" +
                                   dump(4) + "press A\nwait Popups\\Save.lua"},
      {"Options\\Main.lua", "press UP\npress A"},
      {"Options\\Calibration.lua", "idle 10\npress RIGHT\npress RIGHT\n" + dump(1) + "press A"},
      {"Options\\Main.lua", "press UP\npress UP\npress A"},
      {"Options\\Controls.lua", dump(2) + "press B"},
      {"Options\\Main.lua", "press UP\npress A"},
      {"Options\\HowToPlay.lua", dump(3) + "press B"},
      {"Options\\Main.lua", "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress A"},
      {"Options\\Graphics.lua",
       "idle 10\npress DOWN\npress DOWN\npress RIGHT\npress DOWN\npress RIGHT\npress DOWN\n"
       "press DOWN\npress RIGHT\npress DOWN\npress RIGHT\npress DOWN\npress RIGHT\npress DOWN\n"
       "press RIGHT\nidle 2\ndump " +
           (folder.path() / "graphics_changed.png").string() + "\npress B"},
      {"Options\\Main.lua", "quit"},
  };
  std::string script = "budget 3400\n";
  for (const auto& [screen, presses] : steps) script += "wait " + screen + "\n" + presses + "\n";
  const auto [status, text] = RunHeadlessWalk(program, folder.path(), script, {kFullVideoMode});
  ASSERT_EQ(status, 0) << text;
  ExpectScreensInOrder(text, steps);
  EXPECT_EQ(SavedOffset(config), 50) << "two steps of 10 ms above the saved 30";
  EXPECT_THAT(text, HasSubstr("Configuration " + config.string() +
                              ": fixed_frame_rate is a flag for the checks' runs"));

  for (const auto& [screen, golden] : goldens) {
    ExpectFrameMatches(folder.path() / (golden + ".png"), golden);
  }
  // What the pages showed as they were left: the options page's and the graphics page's last
  // dumps, the calibration's once it had stepped.
  const auto shownAt = [&text](const std::string& picture) {
    const size_t dumped = text.find("dumped " + picture);
    if (dumped == std::string::npos) return std::string("(not dumped)");
    const size_t rows = text.find("spinner rows: ", dumped);
    return text.substr(rows + 14, text.find('\n', rows) - rows - 14);
  };
  const std::string options = shownAt((folder.path() / "options_page_changed.png").string());
  const std::string calibration =
      shownAt((folder.path() / "calibration_page_two_steps.png").string());
  const std::string graphics = shownAt((folder.path() / "graphics_changed.png").string());
  EXPECT_EQ(options,
            "Button Labels: Letters | Sound Volume: 7 | Music Volume: 5 | Vibration: Off | "
            "Run Setup: Select | Check for Updates: Select");
  EXPECT_EQ(graphics,
            "Display Mode: Windowed | Resolution: 1280x720 | VSync: Off | Show FPS: On | "
            "Render Scale: 1x | Upscaling: FSR 1 | Anti-Aliasing: FXAA | Texture Filter: 2x | "
            "Aspect Ratio: 4:3 | Reset Display Settings: Select");
  EXPECT_NE(SpinnerRowsAfter(text, "Options\\Options.lua"), options) << "nothing changed";

  // The same folder again: each page shows what the first run left.
  const std::filesystem::path again = folder.path() / "again";
  std::filesystem::create_directories(again);
  const auto [status2, text2] = RunHeadlessWalk(
      program, again,
      "budget 1400\n"
      "wait Main\\TitleScreen.lua\npress START\n"
      "wait Main\\MainMenu.lua\npress DOWN\npress A\n"
      "wait Options\\Main.lua\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress A\n"
      // Changes that B cancels: the page shows them no more when it opens again.
      "wait Options\\Options.lua\npress DOWN\npress RIGHT\npress DOWN\npress DOWN\npress RIGHT\n"
      "press B\nwait Options\\Main.lua\npress A\n"
      "wait Options\\Options.lua\npress B\n"
      "wait Options\\Main.lua\npress UP\npress A\n"
      "wait Options\\Calibration.lua\npress B\n"
      "wait Options\\Main.lua\npress DOWN\npress DOWN\npress A\n"
      "wait Options\\Graphics.lua\npress B\n"
      "wait Options\\Main.lua\nquit\n");
  ASSERT_EQ(status2, 0) << text2;
  EXPECT_EQ(SpinnerRowsAfter(text2, "Options\\Options.lua"), options);
  const size_t cancelled =
      text2.find("Options\\Main.lua runs", text2.find("Options\\Options.lua runs"));
  EXPECT_EQ(SpinnerRowsAfter(text2, "Options\\Options.lua", cancelled), options)
      << "B left the page as it was on entry";
  EXPECT_EQ(SpinnerRowsAfter(text2, "Options\\Calibration.lua"), calibration);
  EXPECT_EQ(SpinnerRowsAfter(text2, "Options\\Graphics.lua"), graphics);
}

// The tops of the bars drawn at the left end of the options page's rows, in window rows: where
// the mean colour of a strip of columns there changes from one row to the next (an unselected
// row's dark band differs from the veil behind it by about 20 in all), every other edge from the
// first (a bar's top, then its bottom).
std::vector<uint32_t> BarTops(const loom::image::RgbaImage& image, uint32_t from, uint32_t to) {
  constexpr uint32_t kX0 = 230, kX1 = 250;
  const auto mean = [&image](uint32_t y, uint32_t c) {
    uint32_t sum = 0;
    for (uint32_t x = kX0; x < kX1; ++x) sum += image.rgba[(size_t{y} * image.width + x) * 4 + c];
    return static_cast<int>(sum / (kX1 - kX0));
  };
  std::vector<uint32_t> edges;
  for (uint32_t y = from + 1; y < to; ++y) {
    int change = 0;
    for (uint32_t c = 0; c < 3; ++c) change += std::abs(mean(y, c) - mean(y - 1, c));
    if (change <= 12) continue;
    if (edges.empty() || y > edges.back() + 3) edges.push_back(y);
  }
  std::vector<uint32_t> tops;
  for (size_t i = 0; i < edges.size(); i += 2) tops.push_back(edges[i]);
  return tops;
}

// The options page with a controller: its six rows (the labels, the two volumes, the vibration
// and the port's two action rows) stand one row height apart, and its foot says what A and B do
// (A saves the choices, B cancels them), the prompts' texts over the dark water.
TEST(FlarewickOptionsWalkTest, TheOptionsPageRowsStandEvenlyAndItsFootNamesAAndB) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path picture = folder.path() / "options.png";
  const auto [status, text] = RunHeadlessWalk(
      program, folder.path(),
      "wait Main\\TitleScreen.lua\nconnect 0\npress START\n"
      "wait Main\\MainMenu.lua\npress DOWN\npress A\n"
      "wait Options\\Main.lua\npress DOWN\npress DOWN\npress DOWN\npress DOWN\npress A\n"
      "wait Options\\Options.lua\nidle 40\ndump " +
          picture.string() + "\nquit\n",
      {kFullVideoMode});
  ASSERT_EQ(status, 0) << text;
  const loom::image::RgbaImage image = ReadDump(picture);
  ASSERT_EQ(image.height, 720u);
  // Rows at interface y 120 to 270, 30 apart: 45 window rows, the first bar's top at window row
  // 157 and the last's bottom at 427 (the horizon, at window row 390, lies behind that bar).
  const std::vector<uint32_t> tops = BarTops(image, 150, 435);
  ASSERT_EQ(tops.size(), 6u) << ::testing::PrintToString(tops);
  for (size_t i = 1; i < tops.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(tops[i] - tops[i - 1]), 45.0, 2.0)
        << "row " << i << " of " << ::testing::PrintToString(tops);
  }
  // The prompts at interface y 420: A's on the left half, B's on the right.
  const auto light = [](uint8_t r, uint8_t g, uint8_t b) { return r + g + b > 600; };
  EXPECT_GT(CountPixels(image, {96, 626, 616, 672}, light), 100u) << "no A prompt";
  EXPECT_GT(CountPixels(image, {664, 626, 1184, 672}, light), 100u) << "no B prompt";
}

// An install the player may not write to: neither the configuration file (a folder in its place)
// nor the language files (a folder where each one's rewrite puts its temporary file) can be
// written, which refuses root too. The port's texts reach the menus all the same: the main
// menu's and the hub's rows, and the calibration page of the goldens, read as on a writable
// install, and the game data on disk stays as it was. Confirming the
// calibration says it was not saved in a line on the page, which stays, and in the log; the next
// A leaves, and the offset holds for the rest of the run: the page opened again shows it, as the
// golden of the page moved to it does.
TEST(FlarewickOptionsWalkTest, OnAReadOnlyInstallTheTextsShowAndAnUnsavedOffsetIsSaid) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path config = program.parent_path() / "flarewick.toml";
  std::filesystem::create_directories(config);
  const std::filesystem::path languages = LanguageFolder(program.parent_path() / "assets");
  for (const std::string_view name : kLanguageFiles) {
    std::filesystem::create_directories(
        loom::filesystem::AtomicWriteTemporaryPath(languages / std::string(name)));
  }
  const std::string english = test::ReadWholeFile(languages / "English.ini");
  const std::filesystem::path notice = folder.path() / "calibration_page_not_saved.png";
  const std::filesystem::path again = folder.path() / "calibration_page_again.png";
  const WalkSteps steps = {
      {"Main\\TitleScreen.lua", "press START"},
      {"Main\\MainMenu.lua", "press DOWN\npress A"},
      {"Options\\Main.lua", "press DOWN\npress DOWN\npress DOWN\npress A"},
      {"Options\\Calibration.lua", "idle 10\npress RIGHT\npress RIGHT\npress A\nidle 40\ndump " +
                                       notice.string() + "\npress A"},
      {"Options\\Main.lua", "press A"},
      {"Options\\Calibration.lua", "idle 50\ndump " + again.string() + "\npress B"},
      {"Options\\Main.lua", "quit"},
  };
  std::string script = "budget 3000\n";
  for (const auto& [screen, presses] : steps) script += "wait " + screen + "\n" + presses + "\n";
  const std::filesystem::path walk = folder.path() / "walk.txt";
  std::ofstream(walk) << script;
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::filesystem::path log = folder.path() / "flarewick.log";
  const int status = RunProgram(program,
                                {kFullVideoMode, "--log_file=" + log.string(),
                                 "--ui_walk=" + walk.string(), "--fwk_timing_offset_ms=30"},
                                folder.path() / "output.txt");
  const std::string text = test::ReadWholeFile(log);
  ASSERT_EQ(status, 0) << text;
  ExpectScreensInOrder(text, steps);
  EXPECT_THAT(text, HasSubstr("Configuration " + config.string() + " not saved"));
  EXPECT_THAT(text, HasSubstr("timing offset 50 ms not saved"));
  EXPECT_TRUE(std::filesystem::is_directory(config));
  EXPECT_EQ(test::ReadWholeFile(languages / "English.ini"), english);
  EXPECT_THAT(text, HasSubstr("menu rows: Play | Options | Leaderboards | Profile | Exit Game\n"));
  EXPECT_THAT(text, HasSubstr("menu rows: How to Play | Gamepad Controls | Keyboard Controls | "
                              "Timing Calibration | Options | Graphics | Credits\n"));

  ExpectFrameMatches(notice, "calibration_page_not_saved");
  ExpectFrameMatches(again, "calibration_page_two_steps");
}

}  // namespace
}  // namespace fwk
