// The Visualiser's music player in the real executable: a chooser on PATH names a FLAC file, the
// player plays it, and its samples reach the game's spectrum analysis.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "runtime/image/image_file.h"
#include "tests/project/app/headless_run.h"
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
  ASSERT_TRUE(test::WriteMusicFile(song, test::MusicForm::kFlac, 44100, 2, 44100 * 20,
                                   [](uint32_t f, uint32_t) {
                                     const double t = f / 44100.0;
                                     const double beat = std::fmod(t, 0.5) < 0.12 ? 1.0 : 0.05;
                                     return static_cast<int16_t>(20000 * beat *
                                                                 std::sin(2 * M_PI * 110 * t));
                                   }));
  const std::filesystem::path chooser =
      folder.WriteFile("bin/zenity", "#!/bin/sh\nprintf '%s\\n' '" + song.string() + "'\n");
  chmod(chooser.c_str(), 0755);
  const char* path = std::getenv("PATH");
  setenv("PATH", ((folder.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(),
         1);

  const std::filesystem::path frame = folder.path() / "visualiser_music.png";
  const auto [status, text] = RunHeadlessWalk(
      program, folder.path(),
      "budget 2000\n" + std::string(kWalkToVisualiserHud) + "idle 10\npress X\nidle 300\ndump " +
          frame.string() + "\nquit\n");
  ASSERT_EQ(status, 0) << text;
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser capture 82076F68 true"));
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser screen change: Ingame\\Hud_Visualiser.lua"));
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser music chosen: 1 file(s)"));
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser playing track 1 (44100 Hz, 2 ch)"));
  EXPECT_THAT(text, HasSubstr("FWK: Visualiser samples reached the game"));
  EXPECT_THAT(text, Not(HasSubstr("could not")));
  const auto picture = loom::image::ReadImageFile(frame, nullptr);
  ASSERT_TRUE(picture.has_value()) << text;
  size_t lit = 0;
  for (size_t i = 0; i < picture->rgba.size(); i += 4) {
    if (picture->rgba[i] > 16 || picture->rgba[i + 1] > 16 || picture->rgba[i + 2] > 16) ++lit;
  }
  EXPECT_GT(lit, picture->rgba.size() / 4 / 10) << "the frame is black";
}

}  // namespace
}  // namespace fwk
