// The fireworks in the real executable's own frames: the walk starts the disc's shortest song and
// writes the frames at fixed music times, once on the built data and twice on a copy whose
// point-sprite, spark, particle and sparkle pictures are transparent black (the additive layers
// then add nothing and everything else is the same). The scene has no bright, saturated pixel;
// the firework palette has, so the built data's skies must hold clearly more of them than the black
// copies', by more than the two black runs differ between themselves (the camera sways with the
// music, so two runs never give the same frame). Only the sky is counted: the song's HUD (the
// bars and the buttons in the lower part of the frame) is bright and saturated too, and whether
// it has come in or is still sliding in at the dump depends on how fast the machine runs the
// screens before the song, so it differs between runs by hundreds of pixels.
// The lit sprites' smoke is not part of this count: it barely shows in a headless frame. A flare
// is a chance per flight frame and a headless run renders a few frames a second (the sanitizer
// build fewer), so a shell leaves a handful of puffs; a puff's alpha is its picture's, its life's
// and the ambient alpha's product, under a tenth on average, and the composite lays the smoke
// layer's colour, already weighted by that alpha, over the scene by the alpha again. Even a copy
// that queues a flare every flight frame, with puffs four times larger and the ambient level at
// 2.5, tints a small patch around a shell by under twenty levels, far below what the sway changes
// between two runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "runtime/image/image_file.h"
#include "tests/project/app/headless_run.h"
#include "tests/support/firework_pixels.h"
#include "tests/support/temp_folder.h"

namespace fwk {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// From five seconds into the song, while the shells of the first hits trail their sparks, every
// half second. A spark lives under a second, and the sanitizer build on a busy two-core machine
// draws about one frame a second, so one frame may fall between two shells' trails; eight
// frames together always hold some.
constexpr std::array<int, 8> kDumpMusicMs = {5000, 5500, 6000, 6500, 7000, 7500, 8000, 8500};
// The sky has no such pixel, so the black copies count 0; the sanitizer build's frames hold few
// spark trails (a few pixels each where an optimised build has about 100), so the margin only
// has to tell some from none.
constexpr int64_t kMargin = 2;
// The sky: the rows above the water, clear of the HUD (the frame is 1280 by 720).
constexpr double kSkyShare = 0.6;

fs::path FramePicture(const fs::path& root, int musicMs) {
  return root / ("frame-" + std::to_string(musicMs) + ".png");
}

std::string SongWalk(const fs::path& root) {
  std::string walk =
      "wait Main\\TitleScreen.lua\npress START\n"
      "wait Main\\MainMenu.lua\npress A\n"
      "wait Main\\SpChooseGameType.lua\npress A\n"
      "wait Main\\ChooseSong.lua\npress DOWN\npress DOWN\npress A\n"
      "wait Ingame\\GetReady.lua\n";
  for (int ms : kDumpMusicMs) {
    walk += "at " + std::to_string(ms) + " dump " + FramePicture(root, ms).string() + "\n";
  }
  return walk + "quit\n";
}

// The pictures of a copy of the built data turned transparent black, each at its own size.
void BlackOut(const fs::path& assets, const std::vector<std::string>& consoleFiles) {
  for (const std::string& file : consoleFiles) {
    std::string relative = file.substr(file.find(":\\") + 2);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const fs::path path = assets / relative;
    std::string error;
    const auto image = loom::image::ReadImageFile(path, &error);
    ASSERT_TRUE(image.has_value()) << path << ": " << error;
    const std::vector<uint8_t> black(image->rgba.size(), 0);
    ASSERT_TRUE(loom::image::WritePngFile(path, image->width, image->height, black)) << path;
  }
}

struct SongRun {
  fs::path root;
  fs::path program;
  int status = -1;
  std::string log;
  int64_t bright = -1;       // in the skies of all the frames
  int64_t brightFrame = -1;  // in all the whole frames, for the log
  size_t pictures = 0;       // frames read back
};

void Play(SongRun& run) {
  const fs::path walk = run.root / "walk.txt";
  std::ofstream(walk) << SongWalk(run.root);
  const fs::path log = run.root / "flarewick.log";
  run.status = RunProgram(run.program, {"--log_file=" + log.string(), "--ui_walk=" + walk.string()},
                          run.root / "output.txt");
  run.log = test::ReadWholeFile(log);
  run.bright = 0;
  run.brightFrame = 0;
  for (int ms : kDumpMusicMs) {
    std::string error;
    const auto image = loom::image::ReadImageFile(FramePicture(run.root, ms), &error);
    if (!image.has_value()) continue;
    ++run.pictures;
    const auto sky = static_cast<uint32_t>(image->height * kSkyShare);
    run.bright += test::BrightSaturatedPixelsAbove(image->rgba, image->width, sky);
    run.brightFrame += test::BrightSaturatedPixels(image->rgba);
  }
}

TEST(FlarewickFireworksFrameTest, TheFireworksLightTheGamesOwnFrame) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  test::TempFolder folder;
  std::vector<SongRun> runs(3);
  for (size_t i = 0; i < runs.size(); ++i) {
    SongRun& run = runs[i];
    run.root = folder.path() / ("run" + std::to_string(i));
    fs::create_directories(run.root);
    run.program = MakePortableFolder(run.root, true);
    if (i > 0) {
      BlackOut(run.program.parent_path() / "assets",
               {md.kPointSpriteTextureFile, md.kSparkTextureFile, md.particleTextureFile,
                md.sparkleTextureFile});
    }
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // One after another: three sanitizer builds at once on a two-core machine draw so few frames
  // a second that most of the sparks live and die between two of them. The black copies go
  // first: the first run of a song on a machine builds the drivers' shader programs while the
  // first shells fly, and the frames it then misses would take the built data's sparks.
  for (size_t i : {1u, 2u, 0u}) Play(runs[i]);

  for (const SongRun& run : runs) {
    SCOPED_TRACE(run.root.string());
    EXPECT_EQ(run.status, 0) << run.log;
    for (int ms : kDumpMusicMs) {
      EXPECT_THAT(run.log, HasSubstr("dumped " + FramePicture(run.root, ms).string()));
    }
    EXPECT_THAT(run.log, Not(ContainsRegex("render: [^\n]* is not built yet")));
    ASSERT_EQ(run.pictures, kDumpMusicMs.size()) << "pictures missing";
  }
  const int64_t built = runs[0].bright;
  const int64_t spread = std::abs(runs[1].bright - runs[2].bright);
  std::printf(
      "bright saturated pixels in the skies (whole frames): built data %lld (%lld), black copies "
      "%lld (%lld) and %lld (%lld)\n",
      static_cast<long long>(built), static_cast<long long>(runs[0].brightFrame),
      static_cast<long long>(runs[1].bright), static_cast<long long>(runs[1].brightFrame),
      static_cast<long long>(runs[2].bright), static_cast<long long>(runs[2].brightFrame));
  EXPECT_GT(built - std::max(runs[1].bright, runs[2].bright), 3 * spread + kMargin);
}

}  // namespace
}  // namespace fwk
