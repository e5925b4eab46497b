// The Visualiser's music player in the real executable: a chooser on PATH names a FLAC file, the
// player plays it, and its samples reach the game's spectrum analysis.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "runtime/image/image_file.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/golden_image.h"
#include "tests/support/music_files.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(FlarewickWalkTest, TheVisualiserPlaysMusicChosenWithXAndFeedsItsSamplesToTheGame) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path song = folder.path() / "My Music" / "walk song.flac";
  std::filesystem::create_directories(song.parent_path());
  // Beats of a low tone, loud enough for the launchers to hear.
  ASSERT_TRUE(test::WriteMusicFile(
      song, test::MusicForm::kFlac, 44100, 2, 44100 * 20, [](uint32_t f, uint32_t) {
        const double t = f / 44100.0;
        const double beat = std::fmod(t, 0.5) < 0.12 ? 1.0 : 0.05;
        return static_cast<int16_t>(20000 * beat * std::sin(2 * M_PI * 110 * t));
      }));
  const std::filesystem::path chooser =
      folder.WriteFile("bin/zenity", "#!/bin/sh\nprintf '%s\\n' '" + song.string() + "'\n");
  chmod(chooser.c_str(), 0755);
  const char* path = std::getenv("PATH");
  setenv("PATH", ((folder.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(),
         1);

  const std::filesystem::path frame = folder.path() / "visualiser_music.png";
  const auto [status, text] =
      RunHeadlessWalk(program, folder.path(),
                      "budget 2000\n" + std::string(kWalkToVisualiserHud) +
                          "idle 10\npress X\nidle 300\ndump " + frame.string() + "\nquit\n",
                      {kFullVideoMode});
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser capture 82076F68 true"));
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser screen change: Ingame\\Hud_Visualiser.lua"));
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser music chosen: 1 file(s)"));
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser playing track 1 (44100 Hz, 2 ch)"));
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser samples reached the game"));
  EXPECT_THAT(text, Not(HasSubstr("could not")));
  const auto picture = loom::image::ReadImageFile(frame, nullptr);
  ASSERT_TRUE(picture.has_value()) << text;
  ExpectConsoleSized(*picture, frame);
  size_t lit = 0;
  for (size_t i = 0; i < picture->rgba.size(); i += 4) {
    if (picture->rgba[i] > 16 || picture->rgba[i + 1] > 16 || picture->rgba[i + 2] > 16) ++lit;
  }
  EXPECT_GT(lit, picture->rgba.size() / 4 / 10) << "the frame is black";
}

// Nine chosen files the player cannot play and one short track of 20 ms, over a run of a minute
// or more: each refused file is named once in the log with its reason, the later passes over the
// list (the short track plays again and again, some fifty times a second) add no line, and the
// Visualiser's screen says on a panel under its heading that a chosen file cannot be played.
// Another run, whose list holds nothing playable, ends the player with one line saying so; its
// notice stays on the screen for the eight seconds of the interface's clock a player has to read
// it, then goes (frames written every third frame from the choice on, each with that clock's time
// in the log).
TEST(FlarewickWalkTest, TheVisualiserTellsOfRefusedMusicOnceInTheLogAndOnScreen) {
  test::TempFolder folder;
  const std::filesystem::path program = MakePortableFolder(folder.path(), true);
  const std::filesystem::path music = folder.path() / "My Music";
  std::string names;
  for (int i = 0; i < 9; ++i) {
    const std::filesystem::path bad =
        folder.WriteFile(music / ("bad " + std::to_string(i) + ".mp3"), "no music in here");
    // Joined by zenity's separator, as the game asks for it.
    names += (names.empty() ? "" : "//") + bad.string();
  }
  const std::filesystem::path short_track = music / "z short.wav";
  ASSERT_TRUE(test::WriteMusicFile(
      short_track, test::MusicForm::kWav, 48000, 2, 960,
      [](uint32_t f, uint32_t) { return static_cast<int16_t>(8000 * std::sin(f * 0.05)); }));
  const std::filesystem::path chooser = folder.path() / "bin" / "zenity";
  const auto choose = [&](const std::string& list) {
    folder.WriteFile(chooser, "#!/bin/sh\nprintf '" + list + "'\n");
    chmod(chooser.c_str(), 0755);
  };
  const char* path = std::getenv("PATH");
  setenv("PATH", ((folder.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(),
         1);

  choose(names + "//" + short_track.string());
  const std::filesystem::path frame = folder.path() / "refused.png";
  const auto [status, text] =
      RunHeadlessWalk(program, folder.path(),
                      "budget 2000\n" + std::string(kWalkToVisualiserHud) +
                          "idle 10\npress X\nidle 6\ndump " + frame.string() + "\nidle 40\nquit\n",
                      {kFullVideoMode});
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser music chosen: 10 file(s)"));
  size_t refused = 0;
  size_t played = 0;
  size_t visualiser_lines = 0;
  for (size_t at = text.find("FWK: Visualiser"); at != std::string::npos;
       at = text.find("FWK: Visualiser", at + 1)) {
    ++visualiser_lines;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    if (line.find("could not decode track") != std::string::npos) {
      ++refused;
      EXPECT_THAT(line, HasSubstr(music.string())) << line;
    }
    if (line.find("playing track 10") != std::string::npos) ++played;
  }
  EXPECT_EQ(refused, 9u) << text;
  EXPECT_EQ(played, 1u) << text;
  EXPECT_THAT(text, HasSubstr("[warning]")) << text;
  EXPECT_LT(visualiser_lines, 40u) << text;
  EXPECT_THAT(text, Not(HasSubstr("has no playable music")));

  const loom::image::RgbaImage shown = ReadDump(frame);
  ASSERT_EQ(shown.width, 1280u);
  ASSERT_EQ(shown.height, 720u);
  // The notice's panel, a few pixels inside its edges: its line on the opaque panel.
  constexpr PixelRect kNotice = {72, 132, 1208, 210};
  const auto white = [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b > 200; };
  EXPECT_GT(CountPixels(shown, kNotice, white), 400u) << "no line on the panel";
  EXPECT_TRUE(test::MatchesGolden("visualiser_music_refused", kNotice.x1 - kNotice.x0,
                                  kNotice.y1 - kNotice.y0, CropPixels(shown, kNotice),
                                  std::filesystem::path(FWK_BINARY_DIR),
                                  test::kGameFrameChannelTolerance));

  choose(names);
  const std::filesystem::path second = folder.path() / "second";
  std::filesystem::create_directories(second);
  constexpr int kNoticeDumps = 30;
  std::string notice_steps;
  for (int i = 0; i < kNoticeDumps; ++i) {
    notice_steps += "idle 3\ndump " + (second / (std::to_string(i) + ".png")).string() + "\n";
  }
  const auto [none_status, none_text] =
      RunHeadlessWalk(program, second,
                      "budget 2000\n" + std::string(kWalkToVisualiserHud) + "idle 10\npress X\n" +
                          notice_steps + "quit\n");
  ASSERT_EQ(none_status, 0) << none_text;
  // Each frame's interface clock, and whether the notice is in it.
  std::vector<std::pair<long long, bool>> frames;
  for (int i = 0; i < kNoticeDumps; ++i) {
    const std::filesystem::path frame = second / (std::to_string(i) + ".png");
    const std::string logged = "dumped " + frame.string() + ", interface clock ";
    const size_t at = none_text.find(logged);
    ASSERT_NE(at, std::string::npos) << logged;
    const std::vector<std::string> words = ShownWords(ReadShownTexts(frame, 640, 480));
    frames.emplace_back(
        std::stoll(none_text.substr(at + logged.size())),
        std::find(words.begin(), words.end(),
                  "A chosen music file cannot be played and is skipped.") != words.end());
  }
  long long step = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    step = std::max(step, frames[i].first - frames[i - 1].first);
  }
  const auto first = std::find_if(frames.begin(), frames.end(), [](auto& f) { return f.second; });
  ASSERT_NE(first, frames.end()) << "the notice never showed";
  const auto gone = std::find_if(first, frames.end(), [](auto& f) { return !f.second; });
  ASSERT_NE(gone, frames.end()) << "the notice did not go";
  EXPECT_TRUE(std::none_of(gone, frames.end(), [](auto& f) { return f.second; }))
      << "the notice came back";
  // Eight seconds, give or take the frames it came and went between.
  EXPECT_GE(std::prev(gone)->first - first->first, 8000 - 2 * step);
  EXPECT_LE(gone->first - first->first, 8000 + step);
  size_t none_lines = 0;
  for (size_t at = none_text.find("has no playable music"); at != std::string::npos;
       at = none_text.find("has no playable music", at + 1)) {
    ++none_lines;
  }
  EXPECT_EQ(none_lines, 1u) << none_text;
  EXPECT_THAT(none_text, Not(HasSubstr("playing track")));
}

}  // namespace
}  // namespace fwk
