/*
 * Plays ten seconds of generated music through the scripted visualiser and checks what it
 * launches. Silence must give no level, launches or live effects, while kicks must give launches.
 * The kick run is repeated with one and with four workers, and its results are compared frame by
 * frame, so work split across threads may not change the outcome. This holds only because the
 * shared random generators and launcher counters are put back to the same values before each run.
 */
#include "game/fireworks/visualiser_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "game/fireworks/visualiser.h"
#include "game/flow/game_instance.h"
#include "game/foundation/crt.h"
#include "game/module_data.h"
#include "tests/game/fireworks/effect_fixture.h"

namespace game {
namespace {

// Ten seconds of music at 48 kHz: silence, or kicks (tones of bins 1, 2 and 15, decaying over
// 0.15 s twice a second) on a quiet bed.
std::vector<float> Music(bool kicks) {
  const int frames = 10 * kVisualiserScriptRate;
  // Stereo samples are interleaved, so frame n fills elements 2n and 2n + 1, both with the same
  // value.
  std::vector<float> samples(static_cast<size_t>(2 * frames));
  if (!kicks) return samples;
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / kVisualiserScriptRate;
    double v = 0.01 * std::sin(2.0 * M_PI * 440.0 * t);
    const double beat = std::fmod(t, 0.5);
    if (beat < 0.15) {
      // The envelope falls from 0.8 to 0.8 x e^-3, about 0.04, by the time the kick is cut off at
      // 0.15 s.
      const double env = 0.8 * std::exp(-20.0 * beat);
      v += env * (std::sin(2.0 * M_PI * 187.5 * t) + 0.6 * std::sin(2.0 * M_PI * 375.0 * t) +
                  0.4 * std::sin(2.0 * M_PI * 2812.5 * t));
    }
    samples[static_cast<size_t>(2 * n)] = samples[static_cast<size_t>(2 * n + 1)] =
        static_cast<float>(v);
  }
  return samples;
}

class VisualiserScriptTest : public SpawnTest {
 protected:
  void SetUp() override {
    SpawnTest::SetUp();
    // Overrides the firework presets with 40 points, no trails and no twin, which keeps the load
    // small and even between tiers.
    presets_.emplace([](FireworkPresetTier& tier, int, int) {
      tier.count = 40;
      tier.trailFlags = 0;
      tier.twin = 0;
      tier.lifetime = 1.5f;
    });
    GameStartup(&Game());
    KeyframeTrack& path = Game().tracks[3];
    for (int k = 0; k <= 8; ++k) {
      const double a = 2.0 * M_PI * k / 8.0;
      // The keys lie on a circle of radius 120 at height 30; the ninth repeats the first, which
      // closes the path.
      path.keys.push_back({static_cast<float>(120.0 * std::sin(a)), 30.0f,
                           static_cast<float>(-120.0 * std::cos(a))});
    }
    path.duration = md::Data().kVisualiserTrackDuration;
  }
  void TearDown() override {
    presets_.reset();
    Game().tracks[3] = KeyframeTrack{};
    SpawnTest::TearDown();
  }
  std::optional<testing::PresetsOverride<void (*)(FireworkPresetTier&, int, int)>> presets_;
};

TEST_F(VisualiserScriptTest, SilenceStaysQuietAndKicksLaunchTheSameOnAnyNumberOfJobs) {
  std::vector<VisualiserScriptFrame> quiet;
  const VisualiserScriptSummary none = PlayVisualiserScript(
      Music(false), 600, 4, [&](const VisualiserScriptFrame& f) { quiet.push_back(f); });
  ASSERT_EQ(quiet.size(), 600u);
  EXPECT_EQ(none.launches, 0u);
  for (const auto& f : quiet) {
    EXPECT_EQ(f.level, 0.0f);
    EXPECT_EQ(f.live, 0u);
  }

  std::vector<std::vector<VisualiserScriptFrame>> runs;
  std::vector<VisualiserScriptSummary> summaries;
  for (const int workers : {1, 4}) {
    // Each run as a fresh process starts it: the generators and the launchers' own counters.
    RandomSeed() = 777;
    CrtSeed(1);
    VolleyFrameCount() = 0;
    FramesSinceSpecial() = 360;
    // Must come before the call, since the callback appends to the last run.
    runs.emplace_back();
    summaries.push_back(
        PlayVisualiserScript(Music(true), 600, workers,
                             [&](const VisualiserScriptFrame& f) { runs.back().push_back(f); }));
  }
  EXPECT_GT(summaries[0].launches, 10u);
  EXPECT_EQ(summaries[0].launches, summaries[1].launches);
  EXPECT_EQ(summaries[0].specials, summaries[1].specials);
  uint32_t peak = 0;
  for (size_t i = 0; i < runs[0].size(); ++i) {
    // Compared per frame, because equal totals could hide launches that happened at different
    // times.
    EXPECT_EQ(runs[0][i].live, runs[1][i].live) << i;
    EXPECT_EQ(runs[0][i].launches, runs[1][i].launches) << i;
    peak = std::max(peak, runs[0][i].live);
  }
  EXPECT_GT(peak, 0u);
}

}  // namespace
}  // namespace game
