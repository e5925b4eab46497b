// Every text a player meets readable against what lies behind it: one walk through every
// front-end screen and options page, then into play (the count-in cards, the HUDs, the pause
// popup, a failed song's results, the saving popup's failure line, the Visualiser with its notice
// and its menu), run twice by the real executable, once as built and once with the interface's
// texts left out (ui_hide_text). Where the layout put each line of text (the walk writes the
// lines' boxes beside each frame) its glyphs are the pixels that changed most in a colour found
// along the whole box (a change in a part of it, a light spot or a particle, is not the line's),
// and the line is measured where its glyphs are solid, between its pixels and the same pixels
// without the text, as a contrast ratio of relative luminances; a line that changed its pixels
// hardly or not at all is found from its box all the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/online/stats_store.h"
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
// A pixel of a line's box stands out, as its glyphs', when a channel differs by more than this
// between the frames: well above what a scene drawn twice differs by (the goldens' tolerance is
// 16).
constexpr int kTextDifference = 24;
// A glyph's solid pixels are within this of its colour; a line with fewer than kLeastPixels of
// them that stand out is measured on every pixel of its box near the glyphs' colour, changed or
// not, so a text drawn in nearly the colour behind it measures as what it is.
constexpr int kSolidGlyph = 40;
constexpr size_t kLeastPixels = 30;
// How many colours a line's glyphs are looked for in before the last one found is taken.
constexpr int kGlyphColourTries = 4;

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

const uint8_t* PixelAt(const loom::image::RgbaImage& image, uint32_t x, uint32_t y) {
  return &image.rgba[(size_t{y} * image.width + x) * 4];
}

int Difference(const uint8_t* a, const uint8_t* b) {
  int most = 0;
  for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int{a[c]} - int{b[c]}));
  return most;
}

// One line of text measured in a screen's frames: its box, its solid pixels and its ratio (the
// tenth of its pixels that stand out least).
struct TextLine {
  uint32_t x0, y0, x1, y1;
  size_t pixels;
  double ratio;
  bool heading() const { return y1 - y0 >= kHeadingRows; }
};

// Where a line's glyphs are in the box [x0, x1) x [y0, y1) (window pixels, inside both frames):
// their colour is that of the pixel the text changed most, unless what changed in that colour
// lies in fewer than half of the box's pieces along its length (columns half the box's height
// wide, about a glyph each), as a light spot, a particle or a highlight that changed between the
// runs does: the line's glyphs run the length of its box. Such a colour is passed over for the
// pixel that changed most in a colour far from it, up to kGlyphColourTries times, and the pixels
// that changed in it are not the line's. A pixel whose change does not stand out gives its colour
// whatever its reach: the text changed the box too little to be found, and the line is measured
// on what is there.
struct Glyphs {
  const uint8_t* colour = nullptr;
  std::vector<const uint8_t*> passedOver;

  // Whether the pixel, `drawn` with the texts and `bare` without, changed for another reason.
  bool OtherChange(const uint8_t* drawn, const uint8_t* bare) const {
    return Difference(drawn, bare) > kTextDifference && NearPassedOver(drawn);
  }
  bool NearPassedOver(const uint8_t* p) const {
    return std::any_of(passedOver.begin(), passedOver.end(),
                       [p](const uint8_t* q) { return Difference(p, q) <= kSolidGlyph; });
  }
};

Glyphs FindGlyphs(const loom::image::RgbaImage& drawn, const loom::image::RgbaImage& bare,
                  uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  const auto at = PixelAt;
  const uint32_t piece = std::max<uint32_t>(1, (y1 - y0) / 2);
  const uint32_t pieces = (x1 - x0 + piece - 1) / piece;
  Glyphs glyphs;
  glyphs.colour = at(drawn, x0, y0);
  for (int attempt = 0; attempt < kGlyphColourTries; ++attempt) {
    int most = -1;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        const int d = Difference(at(drawn, x, y), at(bare, x, y));
        if (d > most && !glyphs.NearPassedOver(at(drawn, x, y))) {
          most = d, glyphs.colour = at(drawn, x, y);
        }
      }
    }
    if (most <= kTextDifference) break;
    std::vector<bool> reached(pieces, false);
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        if (Difference(at(drawn, x, y), at(bare, x, y)) > kTextDifference &&
            Difference(at(drawn, x, y), glyphs.colour) <= kSolidGlyph) {
          reached[(x - x0) / piece] = true;
        }
      }
    }
    if (2 * static_cast<uint32_t>(std::count(reached.begin(), reached.end(), true)) >= pieces) {
      break;
    }
    glyphs.passedOver.push_back(glyphs.colour);
  }
  return glyphs;
}

// Measures each laid-out line (its box in window pixels) between the frame with the texts and the
// one without, on the pixels near its glyphs' colour (FindGlyphs).
std::vector<TextLine> MeasureTextLines(const loom::image::RgbaImage& drawn,
                                       const loom::image::RgbaImage& bare,
                                       const std::vector<PixelRect>& boxes) {
  std::vector<TextLine> lines;
  if (drawn.width != bare.width || drawn.height != bare.height) return lines;
  const uint32_t w = drawn.width, h = drawn.height;
  const auto at = PixelAt;
  for (const PixelRect& box : boxes) {
    const uint32_t x0 = std::min(box.x0, w), x1 = std::min(box.x1 + 1, w);
    const uint32_t y0 = std::min(box.y0, h), y1 = std::min(box.y1 + 1, h);
    if (x0 >= x1 || y0 >= y1) continue;
    const Glyphs glyphs = FindGlyphs(drawn, bare, x0, y0, x1, y1);
    std::vector<double> standing, near;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        if (Difference(at(drawn, x, y), glyphs.colour) > kSolidGlyph ||
            glyphs.OtherChange(at(drawn, x, y), at(bare, x, y))) {
          continue;
        }
        const double ratio = Ratio(at(drawn, x, y), at(bare, x, y));
        near.push_back(ratio);
        if (Difference(at(drawn, x, y), at(bare, x, y)) > kTextDifference)
          standing.push_back(ratio);
      }
    }
    std::vector<double>& ratios = standing.size() >= kLeastPixels ? standing : near;
    std::sort(ratios.begin(), ratios.end());
    // A box that holds nothing but another change holds no line a player could read.
    lines.push_back(
        {x0, y0, x1, y1, ratios.size(), ratios.empty() ? 1.0 : ratios[ratios.size() / 10]});
  }
  return lines;
}

// The screens and pages a player meets, each waited for, let settle and written, and the presses
// that lead on. The main menu's rows: Play, Options, Leaderboards, Profile, Exit Game (it keeps the
// row chosen last); the hub's: How to Play, Gamepad Controls, Keyboard Controls, Timing
// Calibration, Options, Graphics, Credits (it keeps the row of the page it was left for); the game
// types': One player, Endless play, Two players, Visualiser, Visualiser show. The hub is written
// twice: with its first row chosen and with its last. The configuration file and the user data
// refuse every write, so the calibration's confirmation and the save after the results each show
// their failure. In play: the first song with no press, which the player fails (paused once on its
// way); the endless game's and the duel's count-in cards and HUDs, each left from the pause
// popup (its rows: Resume, Restart, Quit); and the Visualiser, where X chooses a music file that
// cannot be played.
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
    {"Options\\Calibration.lua", "calibration", "press RIGHT\npress A\nidle 4\n"},
    {"Options\\Calibration.lua", "calibration_not_saved", "press A\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    {"Options\\Options.lua", "options", "press B\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    {"Options\\Graphics.lua", "graphics", "press B\n"},
    {"Options\\Main.lua", nullptr, "press DOWN\npress A\n"},
    // The credits roll fades each line in at the foot of its panel and out at the top, so any
    // frame of it holds a line on its way in: it is not measured.
    {"Options\\Credits.lua", nullptr, "press B\n"},
    {"Options\\Main.lua", "help_and_options_last_row", "press B\n"},
    {"Main\\MainMenu.lua", nullptr, "press UP\npress A\n"},
    {"Main\\SpChooseGameType.lua", nullptr, "press A\n"},
    {"Main\\ChooseSong.lua", nullptr, "press A\n"},
    {"Ingame\\GetReady.lua", "one_player_card", ""},
    {"Ingame\\Hud.lua", "hud", "press START\n"},
    {"Popups\\Pause.lua", "pause", "press A\n"},
    {"Ingame\\Results.lua", "failed_song_results", "press A\n"},
    {"Popups\\Save.lua", "save_failed", "press A\n"},
    {"Main\\MainMenu.lua", nullptr, "press A\n"},
    {"Main\\SpChooseGameType.lua", nullptr, "press DOWN\npress A\n"},
    {"Main\\ChooseSong.lua", nullptr, "press A\n"},
    {"Ingame\\GetReady.lua", "endless_card", ""},
    {"Ingame\\Hud_Casual.lua", "endless_hud", "press START\n"},
    {"Popups\\Pause.lua", nullptr, "press DOWN\npress DOWN\npress A\n"},
    {"Main\\MainMenu.lua", nullptr, "press A\n"},
    {"Main\\SpChooseGameType.lua", nullptr, "press DOWN\npress DOWN\npress A\n"},
    {"Main\\MpChooseSong.lua", nullptr, "press A\n"},
    {"Ingame\\GetReady_2p.lua", "duel_card", ""},
    {"Ingame\\Hud_2p.lua", "duel_hud", "press START\n"},
    {"Popups\\Pause.lua", nullptr, "press DOWN\npress DOWN\npress A\n"},
    {"Main\\MainMenu.lua", nullptr, "press A\n"},
    {"Main\\SpChooseGameType.lua", nullptr, "press DOWN\npress DOWN\npress DOWN\npress A\n"},
    {"Ingame\\Hud_Visualiser.lua", "visualiser", "press X\nidle 6\n"},
    {"Ingame\\Hud_Visualiser.lua", "visualiser_notice", "press START\n"},
    {"Popups\\VisualiserMenu.lua", "visualiser_menu", "quit\n"},
};

// A box in interface units, as the walk writes a text's or a panel's beside a frame.
struct Box {
  double x0, y0, x1, y1;
  bool popup;
  std::string text;  // a panel's is empty
};

std::vector<Box> ReadBoxes(const fs::path& file) {
  std::vector<Box> boxes;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Box box{};
    std::string layer;
    if (!(words >> box.x0 >> box.y0 >> box.x1 >> box.y1 >> layer)) continue;
    box.popup = layer == "popup";
    std::getline(words >> std::ws, box.text);
    boxes.push_back(box);
  }
  return boxes;
}

// Within a unit: the glyphs' boxes are the layout's, a panel's edges whole units.
constexpr double kSlack = 1.0;

bool Inside(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 - kSlack && inner.x1 <= outer.x1 + kSlack &&
         inner.y0 >= outer.y0 - kSlack && inner.y1 <= outer.y1 + kSlack;
}

bool Overlap(const Box& a, const Box& b) {
  return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > kSlack &&
         std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > kSlack;
}

// What is wrong with a frame's layout: a line of text that half lies on a panel of its layer,
// the next line of a wrapped text that leaves the panel its first line stands on, a popup's panel
// that half covers a line of the screen, and two lines of a layer that cross each other.
std::vector<std::string> LayoutFaults(const std::vector<Box>& texts,
                                      const std::vector<Box>& panels) {
  std::vector<std::string> faults;
  const auto name = [](const Box& b) {
    return "\"" + b.text + "\" (" + std::to_string(int(b.x0)) + "," + std::to_string(int(b.y0)) +
           "-" + std::to_string(int(b.x1)) + "," + std::to_string(int(b.y1)) + ")";
  };
  const auto holder = [&](const Box& text) -> const Box* {
    for (const Box& panel : panels) {
      if (panel.popup == text.popup && Inside(text, panel)) return &panel;
    }
    return nullptr;
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    const Box& text = texts[i];
    if (text.x1 <= 0 || text.y1 <= 0 || text.x0 >= 640 || text.y0 >= 480) continue;  // off it
    for (const Box& panel : panels) {
      if (panel.popup == text.popup && Overlap(text, panel) && !Inside(text, panel) &&
          holder(text) == nullptr) {
        faults.push_back(name(text) + " crosses the edge of a panel");
      }
      if (panel.popup && !text.popup && Overlap(text, panel) && !Inside(text, panel)) {
        faults.push_back(name(text) + " is half covered by a popup");
      }
    }
    // A wrapped text's next line starts where its line did, just below it.
    if (i + 1 < texts.size()) {
      const Box& next = texts[i + 1];
      const bool wrapped = next.popup == text.popup && std::abs(next.x0 - text.x0) < 2.0 &&
                           next.y0 >= text.y1 - kSlack && next.y0 - text.y1 < 12.0;
      const Box* panel = holder(text);
      if (wrapped && panel != nullptr && !Inside(next, *panel)) {
        faults.push_back(name(next) + " runs out of the panel its text starts on");
      }
    }
    for (size_t j = i + 1; j < texts.size(); ++j) {
      if (texts[j].popup == text.popup && Overlap(text, texts[j])) {
        faults.push_back(name(text) + " crosses " + name(texts[j]));
      }
    }
  }
  return faults;
}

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

TEST(FlarewickTextContrastTest, EveryTextAPlayerMeetsStandsOutFromWhatLiesBehindIt) {
  ASSERT_TRUE(fs::is_regular_file(fs::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  test::TempFolder folder;
  const fs::path drawnFolder = folder.path() / "drawn";
  const fs::path bareFolder = folder.path() / "bare";
  const fs::path drawnProgram = MakePortableFolder(drawnFolder, true);
  const fs::path bareProgram = MakePortableFolder(bareFolder, true);
  // Folders where the configuration file and the storage device's probe go refuse both writes.
  for (const fs::path& program : {drawnProgram, bareProgram}) {
    fs::create_directories(program.parent_path() / "flarewick.toml");
    fs::create_directories(program.parent_path() / "userdata" / ".device-probe" / "held");
  }
  // The music chooser names a file that holds no music.
  const fs::path noMusic = folder.WriteFile("My Music/not music.mp3", "no music in here");
  const fs::path chooser =
      folder.WriteFile("bin/zenity", "#!/bin/sh\nprintf '%s\\n' '" + noMusic.string() + "'\n");
  chmod(chooser.c_str(), 0755);
  const char* path = std::getenv("PATH");
  const std::string oldPath = path != nullptr ? path : "/usr/bin:/bin";
  setenv("PATH", ((folder.path() / "bin").string() + ":" + oldPath).c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The two runs at once: each is one process with frames of its own.
  const auto run = [](const fs::path& program, const fs::path& folder, bool bare, int& status,
                      std::string& log) {
    const fs::path walk = folder / "walk.txt";
    std::ofstream(walk) << WalkInto(folder);
    std::vector<std::string> arguments = {kFullVideoMode,
                                          "--log_file=" + (folder / "flarewick.log").string(),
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
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_EQ(drawnStatus, 0) << drawnLog;
  ASSERT_EQ(bareStatus, 0) << bareLog;
  EXPECT_THAT(drawnLog, Not(HasSubstr("[script] [error]")));
  EXPECT_THAT(drawnLog, HasSubstr("Visualiser")) << "the walk reached the Visualiser";

  // Each count-in card and the Visualiser's heading name the kind of game being played.
  const struct {
    const char* frame;
    std::vector<std::string> texts;
  } named[] = {{"one_player_card", {"One player"}},
               {"endless_card", {"Endless play"}},
               {"duel_card", {"Player one", "Player two"}},
               {"duel_hud", {"Player one", "Player two"}},
               {"visualiser", {"Visualiser"}}};
  for (const auto& [frame, texts] : named) {
    const std::vector<Box> shown = ReadBoxes(drawnFolder / (std::string(frame) + ".png.texts"));
    std::vector<std::string> words;
    for (const Box& box : shown) words.push_back(box.text);
    words.resize(std::min(words.size(), texts.size()));
    EXPECT_EQ(words, texts) << frame;
  }
  for (const Stop& stop : kStops) {
    if (stop.frame == nullptr) continue;
    SCOPED_TRACE(stop.screen);
    const std::string file = std::string(stop.frame) + ".png";
    const loom::image::RgbaImage drawn = ReadDump(drawnFolder / file);
    const loom::image::RgbaImage bare = ReadDump(bareFolder / file);
    // Over a popup only the popup's own texts are measured: what it covers need not read.
    const std::vector<ShownText> shown =
        ReadShownTexts(drawnFolder / file, drawn.width, drawn.height);
    const bool popup =
        std::any_of(shown.begin(), shown.end(), [](const ShownText& text) { return text.popup; });
    std::vector<PixelRect> boxes;
    std::vector<std::string> words;
    for (const ShownText& text : shown) {
      if (popup && !text.popup) continue;
      if (text.box.x0 >= text.box.x1 || text.box.y0 >= text.box.y1) continue;  // off the frame
      boxes.push_back(text.box);
      words.push_back(text.text);
    }
    // Every text within its panel and clear of the others.
    for (const std::string& fault : LayoutFaults(ReadBoxes(drawnFolder / (file + ".texts")),
                                                 ReadBoxes(drawnFolder / (file + ".panels")))) {
      ADD_FAILURE() << stop.frame << ": " << fault;
    }
    const std::vector<TextLine> lines = MeasureTextLines(drawn, bare, boxes);
    EXPECT_FALSE(lines.empty()) << stop.frame << ": no text found";
    for (size_t i = 0; i < lines.size(); ++i) {
      const TextLine& line = lines[i];
      const double least = line.heading() ? kHeadingRatio : kTextRatio;
      std::printf("%-26s x %4u-%4u y %3u-%3u %6zu px  %5.2f : 1%s  %s\n", stop.frame, line.x0,
                  line.x1, line.y0, line.y1, line.pixels, line.ratio,
                  line.ratio < least ? "  too low" : "", words[i].c_str());
      EXPECT_GE(line.ratio, least) << stop.frame << ": \"" << words[i] << "\" at x " << line.x0
                                   << "-" << line.x1 << ", y " << line.y0 << "-" << line.y1;
    }
  }
}

// A row of the widest name the game keeps (15 letters, the widest letter) and the largest score
// on every board the songs name (their views lie below 4096), so that the leaderboards show it
// whichever song comes first.
void SeedWidestBoardRow(const fs::path& userData) {
  loom::online::StatsStore store(loom::online::StatsStorePath(userData, 0x4E4D2017));
  ASSERT_TRUE(store.ok());
  std::vector<loom::online::ViewWrite> views;
  for (uint32_t view = 0; view < 4096; ++view) {
    loom::online::XUserProperty rating;
    rating.propertyId = loom::online::kRatingPropertyId;
    rating.value.type = loom::online::kDataInt64;
    rating.value.value.int64 = std::numeric_limits<int64_t>::max();
    views.push_back({view, {rating}});
  }
  ASSERT_TRUE(store.Write(0x0009000000000077, "WWWWWWWWWWWWWWW", views));
  store.Close();
}

// The screens whose panels hold texts of different lengths in each language, walked in every
// language at the small video mode (the boxes are the interface's whatever the mode): the
// leaderboards, whose board holds a row of the widest name and score the game can keep; the game
// types with each kind's line on the panel over the menu; and the hub with the saving popup over
// it after Save on the options page. Every text stays within its panel and clear of the others.
TEST(FlarewickLayoutTest, EveryTextStaysOnItsPanelInEveryLanguage) {
  ASSERT_TRUE(fs::is_regular_file(fs::path(FWK_BINARY_DIR) / "flarewick"))
      << "build the flarewick target first";
  test::TempFolder folder;
  const char* const languages[] = {"english", "french", "german", "italian", "spanish"};
  const std::vector<std::string> frames = {"board",      "one_player",      "endless", "duel",
                                           "visualiser", "visualiser_show", "saving",  "show"};
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto walk = [&](const fs::path& at) {
    std::string steps =
        "budget 3000\nwait Main\\TitleScreen.lua\npress START\nwait Main\\MainMenu.lua\n"
        "press DOWN\npress DOWN\npress A\nwait Main\\LbChooseSong.lua\nidle 10\ndump " +
        (at / "board.png").string() +
        "\npress B\nwait Main\\MainMenu.lua\npress UP\npress UP\npress A\n"
        "wait Main\\SpChooseGameType.lua\n";
    for (size_t row = 0; row < 5; ++row) {
      steps += std::string(row == 0 ? "" : "press DOWN\n") + "idle 2\ndump " +
               (at / (frames[row + 1] + ".png")).string() + "\n";
    }
    return steps + "press A\nwait Ingame\\Hud_Visualiser.lua\nidle 3\ndump " +
           (at / "show.png").string() +
           "\npress B\nwait Main\\MainMenu.lua\npress DOWN\npress A\nwait Options\\Main.lua\n"
           "press DOWN\npress DOWN\npress DOWN\npress DOWN\npress A\nwait Options\\Options.lua\n"
           "press A\nwait Popups\\Save.lua\ndump " +
           (at / "saving.png").string() + "\nquit\n";
  };
  std::vector<int> statuses(std::size(languages), -1);
  std::vector<std::thread> runs;
  for (size_t i = 0; i < std::size(languages); ++i) {
    const fs::path at = folder.path() / languages[i];
    const fs::path program = MakePortableFolder(at, true);
    std::ofstream(at / "walk.txt") << walk(at);
    SeedWidestBoardRow(program.parent_path() / "userdata");
    runs.emplace_back([&statuses, i, at, program, language = languages[i]] {
      statuses[i] = RunProgram(
          program,
          {std::string("--language=") + language, "--log_file=" + (at / "flarewick.log").string(),
           "--ui_walk=" + (at / "walk.txt").string()},
          at / "output.txt");
    });
  }
  for (std::thread& run : runs) run.join();
  for (size_t i = 0; i < std::size(languages); ++i) {
    SCOPED_TRACE(languages[i]);
    const fs::path at = folder.path() / languages[i];
    ASSERT_EQ(statuses[i], 0) << test::ReadWholeFile(at / "flarewick.log");
    // The Visualiser show's heading is the kind's name as the game types list it (their fifth
    // row).
    const std::vector<Box> kinds = ReadBoxes(at / "visualiser_show.png.texts");
    const std::vector<Box> show = ReadBoxes(at / "show.png.texts");
    ASSERT_GE(kinds.size(), 5u);
    ASSERT_FALSE(show.empty());
    EXPECT_EQ(show[0].text, kinds[4].text);
    for (const std::string& frame : frames) {
      const std::vector<Box> texts = ReadBoxes(at / (frame + ".png.texts"));
      EXPECT_FALSE(texts.empty()) << frame;
      for (const std::string& fault :
           LayoutFaults(texts, ReadBoxes(at / (frame + ".png.panels")))) {
        ADD_FAILURE() << languages[i] << " " << frame << ": " << fault;
      }
    }
  }
}

// The measure itself, on frames made here: a light line on a dark bar reads, the same line over
// a light block beside it does not, and neither does a line a shade lighter than the bar behind
// it, which changes no pixel by more than a scene drawn twice may differ.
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
  // Glyph strokes with the bar or the block between them, each in its line's box.
  for (uint32_t x = 10; x < 60; x += 4) fill(drawn, x, 10, x + 2, 30, 240, 240, 240);
  for (uint32_t x = 120; x < 170; x += 4) fill(drawn, x, 10, x + 2, 30, 255, 200, 170);
  for (uint32_t x = 10; x < 90; x += 4) fill(drawn, x, 60, x + 2, 80, 40, 44, 80);
  const std::vector<TextLine> lines =
      MeasureTextLines(drawn, bare, {{10, 10, 60, 30}, {120, 10, 170, 30}, {10, 60, 90, 80}});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_GT(lines[0].ratio, 10.0);
  EXPECT_LT(lines[1].ratio, 1.3);
  EXPECT_LT(lines[2].ratio, 1.3);
}

// Something else that changed in a line's box between the runs (a light spot, a particle, a
// highlight drawn in one run only) changes the pixels more than a faint line does, and more of
// them than a line needs to be rated on its solid pixels; the line is still rated on its own
// glyphs, which run the length of its box, wherever in the box the change lies and in whichever
// run it was drawn.
TEST(TextContrastMeasureTest, ALineIsRatedOnItsOwnGlyphsWhateverElseChangedInItsBox) {
  struct Spot {
    const char* name;
    uint32_t x;  // a 6 x 6 light spot at (x, 62)
    bool inDrawn;
  };
  const Spot spots[] = {{"a spot in the middle", 46, true},
                        {"a spot at the start", 10, true},
                        {"a spot at the end", 82, true},
                        {"a spot in the run without the texts", 46, false}};
  struct Line {
    const char* name;
    uint8_t shade[3];
    bool readable;
  };
  const Line kinds[] = {{"a line 20 a channel off its bar", {40, 44, 80}, false},
                        {"a line in the bar's own colour", {20, 24, 60}, false},
                        {"a light line", {240, 240, 240}, true}};
  for (const Spot& spot : spots) {
    for (const Line& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + ", " + spot.name);
      loom::image::RgbaImage bare;
      bare.width = 100;
      bare.height = 100;
      bare.rgba.assign(size_t{100} * 100 * 4, 255);
      const auto fill = [](loom::image::RgbaImage& image, uint32_t x0, uint32_t y0, uint32_t x1,
                           uint32_t y1, const uint8_t* rgb) {
        for (uint32_t y = y0; y < y1; ++y) {
          for (uint32_t x = x0; x < x1; ++x) {
            std::copy(rgb, rgb + 3, &image.rgba[(size_t{y} * image.width + x) * 4]);
          }
        }
      };
      const uint8_t bar[3] = {20, 24, 60}, light[3] = {250, 250, 210};
      fill(bare, 0, 0, 100, 100, bar);
      loom::image::RgbaImage drawn = bare;
      for (uint32_t x = 10; x < 90; x += 4) fill(drawn, x, 60, x + 2, 80, kind.shade);
      fill(spot.inDrawn ? drawn : bare, spot.x, 62, spot.x + 6, 68, light);
      const std::vector<TextLine> lines = MeasureTextLines(drawn, bare, {{10, 60, 89, 79}});
      ASSERT_EQ(lines.size(), 1u);
      if (kind.readable) {
        EXPECT_GT(lines[0].ratio, 10.0);
      } else {
        EXPECT_LT(lines[0].ratio, 1.3);
      }
    }
  }
}

}  // namespace
}  // namespace text_contrast
}  // namespace fwk
