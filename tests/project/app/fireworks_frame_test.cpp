// The fireworks in the real executable's own frames: the walk starts the disc's shortest song and
// writes four frames of it, each the first frame drawn after its music time in which the song is
// in play and a shell flies, once on the built data and twice on a copy whose point-sprite,
// spark, particle and sparkle pictures are transparent black (the additive layers then add
// nothing and everything else is the same). The scene has no bright, saturated pixel; the
// firework palette has, so the built data's skies must hold clearly more of them than the black
// copies', by more than the two black runs differ between themselves (the camera sways with the
// music, so two runs never give the same frame). Only the sky is counted: the song's HUD (the
// bars and the buttons in the lower part of the frame) is bright and saturated too, and whether
// it has come in at all depends on how fast the machine runs the screens. The lane prompts over
// the shells are left out of every copy, the built data's included: they are not fireworks.
// The frames are chosen by the game's state, not by the machine's speed. The music runs by the
// wall clock and the count-in card by the screens' clock, which counts at most 0.1 s a frame, so
// a machine that draws a frame a second may still show the card over the song's first seconds,
// and a frame taken at a music time alone may come before the song is drawn.
// The lit sprites' smoke does not show in that count: with the built tuning a flare is a chance
// per flight frame, a headless run renders a few frames a second, and the composite weighs the
// smoke layer, itself laid down by its alpha, by that alpha again, so a shell's few faint puffs
// change the frame far less than the sway does. A fourth copy shows that the smoke reaches the
// frame all the same: its other firework pictures are black, its lit-sprite pictures opaque
// magenta, and its module queues a flare every flight frame with puffs eight times larger and
// living eight times longer, at full ambient light. Nothing else in the frame is magenta, so its
// frames must hold clearly more magenta than the black copies'. A flare is queued once a flight
// frame, so a machine that draws a frame a second queues a sixtieth of them; the longer life
// lets the puffs gather over the song's first seconds instead of dying between two frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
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

// A second apart from the fifth hit on (a shell a second flies from 1 s to the last hit at 9 s),
// so that the frames show shells at different heights, with the smoke of the earlier shells
// gathered; a machine that draws a frame a second (eight busy loops beside the suite on eight
// cores) showed the smoke copy's puffs only from about 5 s in.
constexpr std::array<int, 4> kDumpMusicMs = {5000, 6000, 7000, 8000};
// The title and the menus, the count-in and eight seconds of the song: about a thousand frames
// at the display's 60 a second; a slower machine draws fewer.
constexpr uint32_t kWalkBudget = 2000;
// The sky has no such pixel, so the black copies count 0; the sanitizer build's frames hold few
// spark trails (a few pixels each where an optimised build has about 100), so the margin only
// has to tell some from none.
constexpr int64_t kMargin = 2;
// The sky: the rows above the water, clear of the HUD (the frame is 1280 by 720).
constexpr double kSkyShare = 0.6;

// Red and blue both well above green: the lit sprites' magenta.
int64_t MagentaPixels(std::span<const uint8_t> rgba) {
  int64_t n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    if (r > g + 60 && b > g + 60) ++n;
  }
  return n;
}

fs::path FramePicture(const fs::path& root, int musicMs) {
  return root / ("frame-" + std::to_string(musicMs) + ".png");
}

// Each frame is written in the frame its shells step ended; the idle makes the next one a frame
// of its own even where the music is already past the next time.
std::string SongWalk(const fs::path& root) {
  std::string walk = "budget " + std::to_string(kWalkBudget) +
                     "\n"
                     "wait Main\\TitleScreen.lua\npress START\n"
                     "wait Main\\MainMenu.lua\npress A\n"
                     "wait Main\\SpChooseGameType.lua\npress A\n"
                     "wait Main\\ChooseSong.lua\npress DOWN\npress DOWN\npress A\n"
                     "wait Ingame\\GetReady.lua\n";
  for (int ms : kDumpMusicMs) {
    walk += "at " + std::to_string(ms) + " shells\ndump " + FramePicture(root, ms).string() +
            "\nidle 0\n";
  }
  return walk + "quit\n";
}

// The pictures of a copy of the built data repainted in one RGBA colour, each at its own size.
void Repaint(const fs::path& assets, const std::vector<std::string>& consoleFiles,
             std::array<uint8_t, 4> colour) {
  for (const std::string& file : consoleFiles) {
    std::string relative = file.substr(file.find(":\\") + 2);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const fs::path path = assets / relative;
    std::string error;
    const auto image = loom::image::ReadImageFile(path, &error);
    ASSERT_TRUE(image.has_value()) << path << ": " << error;
    std::vector<uint8_t> painted(image->rgba.size());
    for (size_t i = 0; i < painted.size(); ++i) painted[i] = colour[i % 4];
    ASSERT_TRUE(loom::image::WritePngFile(path, image->width, image->height, painted)) << path;
  }
}
constexpr std::array<uint8_t, 4> kTransparentBlack = {0, 0, 0, 0};
constexpr std::array<uint8_t, 4> kOpaqueMagenta = {255, 0, 255, 255};

struct SongRun {
  fs::path root;
  fs::path program;
  int status = -1;
  std::string log;
  int64_t bright = -1;       // in the skies of all the frames
  int64_t brightFrame = -1;  // in all the whole frames, for the log
  size_t pictures = 0;       // frames read back
  int64_t magenta = -1;      // in all the whole frames
};

void Play(SongRun& run) {
  const fs::path walk = run.root / "walk.txt";
  std::ofstream(walk) << SongWalk(run.root);
  const fs::path log = run.root / "flarewick.log";
  run.status = RunProgram(
      run.program, {kFullVideoMode, "--log_file=" + log.string(), "--ui_walk=" + walk.string()},
      run.root / "output.txt");
  run.log = test::ReadWholeFile(log);
  run.bright = 0;
  run.brightFrame = 0;
  run.magenta = 0;
  for (int ms : kDumpMusicMs) {
    std::string error;
    const auto image = loom::image::ReadImageFile(FramePicture(run.root, ms), &error);
    if (!image.has_value()) continue;
    ExpectConsoleSized(*image, FramePicture(run.root, ms));
    ++run.pictures;
    const auto sky = static_cast<uint32_t>(image->height * kSkyShare);
    run.bright += test::BrightSaturatedPixelsAbove(image->rgba, image->width, sky);
    run.brightFrame += test::BrightSaturatedPixels(image->rgba);
    run.magenta += MagentaPixels(image->rgba);
  }
}

TEST(FlarewickFireworksFrameTest, TheFireworksLightTheGamesOwnFrame) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  test::TempFolder folder;
  // 0 the built data, 1 and 2 the black copies, 3 the magenta smoke.
  std::vector<SongRun> runs(4);
  for (size_t i = 0; i < runs.size(); ++i) {
    SongRun& run = runs[i];
    run.root = folder.path() / ("run" + std::to_string(i));
    fs::create_directories(run.root);
    run.program = MakePortableFolder(run.root, true);
    const fs::path assets = run.program.parent_path() / "assets";
    // The lane prompts drawn over the flying shells are bright and saturated too, and their count
    // follows the shells in the frame: every copy, the built data's too, draws them clear.
    Repaint(assets, {md.kOverlayTextureFile}, kTransparentBlack);
    if (i > 0) {
      Repaint(assets,
              {md.kPointSpriteTextureFile, md.kSparkTextureFile, md.particleTextureFile,
               md.sparkleTextureFile},
              kTransparentBlack);
    }
    if (i == 3) {
      Repaint(assets, {md.kLitSpriteTextureFile, md.kLitSpriteAlternateTextureFile},
              kOpaqueMagenta);
      constexpr float kLarger = 8.0f;
      PatchModule(assets / "default.xex",
                  {{"shellTuning_flareChance", md.shellTuning_flareChance, 1.0f},
                   {"kLitSpriteSphereBirthSize", md.kLitSpriteSphereBirthSize,
                    kLarger * md.kLitSpriteSphereBirthSize},
                   {"kLitSpriteSprayBirthSize", md.kLitSpriteSprayBirthSize,
                    kLarger * md.kLitSpriteSprayBirthSize},
                   {"kLitSpriteSphereDeathBase", md.kLitSpriteSphereDeathBase,
                    kLarger * md.kLitSpriteSphereDeathBase},
                   {"kLitSpriteSprayDeathBase", md.kLitSpriteSprayDeathBase,
                    kLarger * md.kLitSpriteSprayDeathBase},
                   {"kLitSpriteSphereLifetimeBase", md.kLitSpriteSphereLifetimeBase,
                    kLarger * md.kLitSpriteSphereLifetimeBase},
                   {"kLitSpriteSprayLifetimeBase", md.kLitSpriteSprayLifetimeBase,
                    kLarger * md.kLitSpriteSprayLifetimeBase},
                   {"kLitSpriteAmbientLevel", md.kLitSpriteAmbientLevel, 1.0f}});
    }
    ASSERT_FALSE(HasFailure());
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // One after another: three sanitizer builds at once on a two-core machine draw so few frames
  // a second that most of the sparks live and die between two of them. The black copies go
  // first: the first run of a song on a machine builds the drivers' shader programs while the
  // first shells fly, and the frames it then misses would take the built data's sparks.
  for (size_t i : {1u, 2u, 3u, 0u}) Play(runs[i]);

  for (const SongRun& run : runs) {
    SCOPED_TRACE(run.root.string());
    EXPECT_EQ(run.status, 0) << run.log;
    for (int ms : kDumpMusicMs) {
      EXPECT_THAT(run.log, HasSubstr("dumped " + FramePicture(run.root, ms).string()));
    }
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

  const int64_t smoke = runs[3].magenta;
  const int64_t smokeSpread = std::abs(runs[1].magenta - runs[2].magenta);
  std::printf("magenta pixels: smoke copy %lld, black copies %lld and %lld\n",
              static_cast<long long>(smoke), static_cast<long long>(runs[1].magenta),
              static_cast<long long>(runs[2].magenta));
  EXPECT_GT(smoke - std::max(runs[1].magenta, runs[2].magenta), 3 * smokeSpread + kMargin);
}

}  // namespace
}  // namespace fwk
