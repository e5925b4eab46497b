/*
 * Follows a chart script from text to particles. The parser tests check the defaults, the field
 * order and the line number named on failure; the play tests hand shells to PlayChartScript and
 * compare its summary and vertex data with what the preset tiers ask for. Presets and the random
 * seed are global, so the fixture overrides the first for one test at a time, and the second is
 * set again before each run that is compared.
 */
#include "game/fireworks/chart_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "effect_fixture.h"
#include "game/fireworks/firework_tiers.h"
#include "game/fireworks/particle_system.h"
#include "game/foundation/firework_preset.h"

namespace game {
namespace {

using testing::SampleTier;
using testing::SpawnTest;

TEST(ChartScriptTest, ParsesShellsHeadersAndComments) {
  ChartScriptError error;
  const auto empty = ParseChartScript("# nothing but a comment\n\n   # another\n", &error);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->shells.empty());
  EXPECT_EQ(empty->tempo, 2.0f);
  EXPECT_EQ(empty->window, 0.2f);

  // A shell line has thirteen fields: launch, flight, kind, colour, lane, flags, three for the
  // start, three for the end, and intensity. A header has three: tempo, offset and window.
  const auto script = ParseChartScript(
      "header 3 0.5 0.4\n0.25 1.5 7 2 4 1  1 2 3  4 5 6  0.75  # trailing comment\n", &error);
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(script->tempo, 3.0f);
  EXPECT_EQ(script->offset, 0.5f);
  EXPECT_EQ(script->window, 0.4f);
  ASSERT_EQ(script->shells.size(), 1u);
  const ChartScriptShell& s = script->shells[0];
  EXPECT_EQ(s.launch, 0.25f);
  EXPECT_EQ(s.flight, 1.5f);
  EXPECT_EQ(s.kind, 7);
  EXPECT_EQ(s.colour, 2u);
  EXPECT_EQ(s.lane, 4u);
  EXPECT_EQ(s.flags, 1u);
  EXPECT_EQ(s.start, (Vector3{1, 2, 3}));
  EXPECT_EQ(s.end, (Vector3{4, 5, 6}));
  EXPECT_EQ(s.intensity, 0.75f);
}

TEST(ChartScriptTest, AMalformedLineIsNamed) {
  const struct {
    const char* text;
    int line;
  } cases[] = {
      {"0 1 2 0 0 0 0 0 0 0 0 0\n", 1},            // a field short
      {"# ok\n0 1 2 0 0 0 0 0 0 0 0 0 1 9\n", 2},  // one too many
      {"header 2 0\n", 1},
      {"0 1 two 0 0 0 0 0 0 0 0 0 1\n", 1},
      {"0 0 2 0 0 0 0 0 0 0 0 0 1\n", 1},  // no flight time
      {"nan 1 2 0 0 0 0 0 0 0 0 0 1\n", 1},
      // Values no chart event can hold: the line is refused, not played.
      {"0 1 2 0 0 0 0 0 0 0 0 0 1\n0 1 99 0 0 0 0 0 0 0 0 0 1\n", 2},  // no such kind
      {"0 1 -1 0 0 0 0 0 0 0 0 0 1\n", 1},
      {"0 1 2 0 9 0 0 0 0 0 0 0 1\n", 1},   // no such lane
      {"0 1 2 0 3 0 0 0 0 0 0 0 1\n", 1},   // a lane between the four
      {"-1 1 2 0 0 0 0 0 0 0 0 0 1\n", 1},  // before the start
  };
  for (const auto& c : cases) {
    ChartScriptError error;
    EXPECT_FALSE(ParseChartScript(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_FALSE(error.message.empty());
  }
}

// Twenty shells of one-emitter kinds, all bursting in one frame, with trail-less tiers: the
// peak live count is what the tiers ask for.
class ChartScriptPlayTest : public SpawnTest {
 protected:
  void SetUp() override {
    SpawnTest::SetUp();
    // The count differs by preset and tier, so picking the wrong one changes the total: preset 3,
    // tier 0 gives 29 and, being odd, is a twin. This lambda must capture nothing, as the override
    // stores its fill as a plain function pointer.
    presets_.emplace([](FireworkPresetTier& tier, int p, int t) {
      tier.count = 20 + 3 * p + t;
      tier.trailFlags = 0;
      tier.twin = static_cast<uint8_t>(p % 2);
      tier.lifetime = 4.0f;
    });
  }
  void TearDown() override {
    // Destroying the override restores the saved preset table, so this has to happen even though
    // the base class cleans up the rest.
    presets_.reset();
    SpawnTest::TearDown();
  }
  std::optional<testing::PresetsOverride<void (*)(FireworkPresetTier&, int, int)>> presets_;
};

TEST_F(ChartScriptPlayTest, TwentyShellsBurstIntoWhatTheirTiersAskForOnAnyNumberOfJobs) {
  const int kinds[] = {2, 4, 7, 8, 11};
  const float intensities[] = {0.1f, 0.5f, 0.8f, 0.95f};
  ChartScript script;
  uint32_t expected = 0;
  uint32_t spawns = 0;
  for (int i = 0; i < 20; ++i) {
    ChartScriptShell s;
    s.launch = 0.01f;
    s.flight = 0.5f;
    // Five kinds and four intensities have no common factor, so the twenty shells cover each
    // pairing once. The lanes run 0, 2, 4, 6, and launch and flight are the same for all, which
    // makes the bursts coincide.
    s.kind = kinds[i % 5];
    s.colour = static_cast<uint32_t>(i % 8);
    s.lane = static_cast<uint32_t>(2 * (i % 4));
    s.start = {static_cast<float>(i), 0, 0};
    s.end = {static_cast<float>(i), 30, -10};
    s.intensity = intensities[i % 4];
    script.shells.push_back(s);
    const FireworkPresetTier& tier =
        FireworkPresets()[static_cast<size_t>(PresetIndexForKind(s.kind))]
            .tiers[static_cast<size_t>(ChooseTier(s.intensity))];
    const uint32_t count = static_cast<uint32_t>(tier.count);
    // A twin is two spawns of half the count, rounded down: 29 becomes 14 + 14, or 28, not 29.
    expected += tier.twin != 0 ? 2 * (count >> 1) : count;
    spawns += tier.twin != 0 ? 2 : 1;
  }

  auto play = [&](int workers, ChartScriptSummary& summary) {
    std::vector<std::vector<uint8_t>> frames;
    // Both runs must start from the same seed, or their particles would differ whatever the number
    // of workers.
    RandomSeed() = 2024;
    summary = PlayChartScript(script, 90, 60.0f, workers, [&](const ChartScriptFrame& f) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(f.data);
      // Vertices are copied out as raw bytes, so the later comparison is bit for bit and allows no
      // rounding difference between one worker and four.
      frames.emplace_back(bytes, bytes + size_t{f.vertices} * sizeof(ParticleVertex));
    });
    return frames;
  };
  ChartScriptSummary one;
  ChartScriptSummary four;
  const auto single = play(1, one);
  const auto threaded = play(4, four);
  EXPECT_EQ(one.peakLive, expected);
  EXPECT_EQ(one.spawns, spawns);
  EXPECT_EQ(four.peakLive, one.peakLive);
  // The sizes are asserted first because the loop indexes both lists by the same frame number.
  ASSERT_EQ(single.size(), threaded.size());
  for (size_t f = 0; f < single.size(); ++f) ASSERT_EQ(single[f], threaded[f]) << "frame " << f;
}

TEST_F(ChartScriptPlayTest, TheSampleChartBursts) {
  std::ifstream file(std::string(FWK_SOURCE_DIR) + "/tools/fireworks_script/sample_chart.txt");
  // A file that fails to open leaves the text empty, which cannot pass the check for eight shells
  // below.
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ChartScriptError error;
  const auto script = ParseChartScript(text, &error);
  ASSERT_TRUE(script.has_value()) << error.line << ": " << error.message;
  EXPECT_EQ(script->shells.size(), 8u);
  const ChartScriptSummary summary = PlayChartScript(*script, 240, 60.0f, 4, nullptr);
  // A shell makes one spawn, or two as a twin, so eight is the least that eight burst shells can
  // give.
  EXPECT_GE(summary.spawns, 8u);
  EXPECT_GT(summary.peakLive, 0u);
}

}  // namespace
}  // namespace game
