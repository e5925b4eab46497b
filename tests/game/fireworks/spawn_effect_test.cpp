/*
 * Follows an effect request from its kind number to what it leaves behind. Kind and intensity pick
 * a preset and a tier, whose count, scaled and halved for twins, ends up in queued spawn commands
 * that the tests drain and inspect. Some requests instead renew the shell, light the scene or
 * start a colour countdown, which later expires into a scene cue that tints the colour history.
 * The presets are overridden so that a count tells which preset and tier were used. Presets and
 * countdowns are process-wide, so the fixture sets them up afresh around each test.
 */
#include "game/fireworks/spawn_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "effect_fixture.h"
#include "game/fireworks/effect_countdowns.h"
#include "game/fireworks/firework_tiers.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/foundation/firework_preset.h"
#include "game/render/effect_targets.h"
#include "game/render/render_objects.h"
#include "game/render/scene_animation.h"

namespace game {
namespace {

using testing::SampleTier;
using testing::SpawnTest;

// Presets whose tiers say which preset and tier they are: count = 1000 x preset + tier, no
// trail, no twin, colour style 0.
class SpawnEffectTest : public SpawnTest {
 protected:
  void SetUp() override {
    // The base fixture comes first here and last in TearDown, so the preset override exists only
    // while the base is set up.
    SpawnTest::SetUp();
    presets_.emplace([](FireworkPresetTier& tier, int p, int t) {
      tier.count = 1000 * p + t;
      tier.trailFlags = 0;
    });
    EffectCountdowns().fill(kCountdownIdle);
  }
  void TearDown() override {
    presets_.reset();
    EffectCountdowns().fill(kCountdownIdle);
    SpawnTest::TearDown();
  }

  FireworkPresetTier& Tier(int preset, int tier) {
    // The reference leads into the live preset table, so an edit through it takes effect at the
    // next spawn.
    return FireworkPresets()[static_cast<size_t>(preset)].tiers[static_cast<size_t>(tier)];
  }

  // The particle counts of the commands one request pushed.
  std::vector<float> Spawn(int32_t kind, uint32_t colour = 1, float intensity = 0.0f,
                           const PictureRecord* pictures = nullptr) {
    // Draining after the request empties the queue, so the counts returned belong to this request
    // and the next call starts clean.
    SpawnEffect(&shell_, kind, colour, pictures, 0, 1.0f, intensity, false, false);
    std::vector<float> counts;
    for (const SpawnCommand& c : Drain()) counts.push_back(c.emitter->emitAmount);
    return counts;
  }

  std::optional<testing::PresetsOverride<void (*)(FireworkPresetTier&, int, int)>> presets_;
  PointSprite shell_;
};

TEST_F(SpawnEffectTest, TiersAreChosenStrictlyByTheThresholds) {
  const auto& md = md::Data();
  const float t1 = md.fireworkTuning_tier1Threshold, t2 = md.fireworkTuning_tier2Threshold;
  // nextafter gives the very next float above a threshold, so each pair of cases pins the
  // comparison as strictly greater. NaN fails both comparisons and lands in tier 0.
  const struct {
    float value;
    int tier;
  } cases[] = {{t2, 1},    {std::nextafter(t2, 10.0f), 2},
               {t1, 0},    {std::nextafter(t1, 10.0f), 1},
               {-5.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
               {1e30f, 2}};
  for (const auto& c : cases) EXPECT_EQ(ChooseTier(c.value), c.tier) << c.value;
}

// A value on the upper threshold writes the middle level, never the top one.
TEST_F(SpawnEffectTest, TheEffectTierOnAThresholdIsTheLowerOne) {
  const auto& md = md::Data();
  const float t2 = md.fireworkTuning_tier2Threshold;
  SelectEffectTier(Game(), 1, t2);
  EXPECT_EQ(Game().effectTier[1], md.kEffectTierValues[1]);
  SelectEffectTier(Game(), 1, std::nextafter(t2, 10.0f));
  EXPECT_EQ(Game().effectTier[1], md.kEffectTierValues[2]);
}

TEST_F(SpawnEffectTest, KindsMapToTheirPresetsAndAFrozenMeterToTheFixedOne) {
  // Indexed by kind - 2: kind 5 reads entry 3, which is preset 6, and so expects a count of 6000.
  // Preset 10 is absent from the table because it is the one a frozen meter selects.
  const int table[] = {0, 1, 2, 6, 7, 4, 3, 5, 8, 11, 12, 13, 16, 14, 15, 17, 9};
  for (int kind = 2; kind <= 18; ++kind) {
    FireworkPresetTier out;
    EXPECT_EQ(CopyEffectPreset(&out, kind, false, 0.0f)->count, 1000 * table[kind - 2]) << kind;
  }
  // Kinds outside 2 to 18 give 0, the count of preset 0 at tier 0.
  for (const int kind : {1, 19, 20, -3, 50}) {
    FireworkPresetTier out;
    EXPECT_EQ(CopyEffectPreset(&out, kind, false, 0.0f)->count, 0) << kind;
  }
  for (const int kind : {2, 14, 50}) {
    FireworkPresetTier out;
    // 10002 means preset 10, tier 2: the frozen meter overrides the kind, but the intensity still
    // chooses the tier.
    EXPECT_EQ(CopyEffectPreset(&out, kind, true, 1e30f)->count, 10002) << kind;
  }
}

TEST_F(SpawnEffectTest, LevelValuesApplyOnlyInTwoPlayerSessions) {
  const auto& md = md::Data();
  EXPECT_EQ(SelectLevelValue(), 1.0f);
  EXPECT_EQ(SelectLevelCountScale(), 1.0f);
  // Variant 0 already counts as a two-player session. Level index 3 below then gets the neutral
  // 1.0 instead of a value from the tables.
  Session().twoPlayerVariant = 0;
  Session().levelIndex = 1;
  EXPECT_EQ(SelectLevelValue(), md.fireworkTuning_levelValues[1]);
  EXPECT_EQ(SelectLevelCountScale(), md.fireworkTuning_levelCountScales[1]);
  Session().levelIndex = 3;
  EXPECT_EQ(SelectLevelValue(), 1.0f);
  EXPECT_EQ(SelectLevelCountScale(), 1.0f);
}

TEST_F(SpawnEffectTest, TwinsHalveTheCountAndUseTheNextPalette) {
  // The halving is an integer division: 7 gives 3 for each twin and the odd particle is dropped. A
  // count of 1 gives 0, yet both commands are still pushed.
  Tier(0, 0).count = 7;
  Tier(0, 0).twin = 1;
  EXPECT_EQ(Spawn(2), (std::vector<float>{3, 3}));
  Tier(0, 0).count = 1;
  EXPECT_EQ(Spawn(2), (std::vector<float>{0, 0}));
}

TEST_F(SpawnEffectTest, TheLevelScaleDividesForPicturesAndMultipliesOtherwise) {
  Session().twoPlayerVariant = 1;
  Session().levelIndex = 1;
  const float s = md::Data().fireworkTuning_levelCountScales[1];
  Tier(0, 0).count = 40;
  Tier(9, 0).count = 40;
  EXPECT_EQ(Spawn(2), (std::vector<float>{std::trunc(40.0f * s)}));
  // Five points of three floats each. The record holds a bare pointer to them, so the vector has
  // to outlive the request.
  std::vector<float> points(3 * 5, 0.5f);
  PictureRecord pictures[2];
  pictures[0].points = {5, points.data()};
  pictures[0].rateFactor = 2.0f;  // point after point: the count sets the rate
  SpawnEffect(&shell_, 18, 0, pictures, 0, 1.0f, 0.0f, false, false);
  const auto commands = Drain();
  ASSERT_EQ(commands.size(), 1u);
  // The division is truncated before the rate factor multiplies it. With a scale of 1.5, 40 / 1.5
  // = 26.67 becomes 26 and then 52, where truncating last would give 53.
  EXPECT_EQ(commands[0].emitter->emitAmount, std::trunc(40.0f / s) * 2.0f);
}

TEST_F(SpawnEffectTest, AScaledCountStaysWithinThePool) {
  Session().twoPlayerVariant = 1;
  Session().levelIndex = 0;
  Tier(0, 0).count = -1;  // 2^32 - 1 as the unsigned count
  EXPECT_EQ(Spawn(2), (std::vector<float>{static_cast<float>(kMaxFireworkCount)}));
}

TEST_F(SpawnEffectTest, TheBoostStartsAboveItsThreshold) {
  const auto& md = md::Data();
  const float threshold = md.fireworkTuning_boostThreshold;
  auto gravityAt = [&](float intensity) {
    // The same seed before each spawn makes the random draws repeat, so the intensity is the only
    // thing that differs between the gravities compared.
    RandomSeed() = 99;
    SpawnEffect(&shell_, 2, 0, nullptr, 0, 1.0f, intensity, false, false);
    return Drain().at(0).emitter->gravity;
  };
  const float plain = gravityAt(threshold);
  EXPECT_FLOAT_EQ(gravityAt(std::nextafter(threshold, 10.0f)), plain * md.kSizeLevelS3);
  EXPECT_EQ(gravityAt(std::numeric_limits<float>::quiet_NaN()), plain);
}

TEST_F(SpawnEffectTest, ResetAndRestartGiveTheShellNewLife) {
  const auto& md = md::Data();
  // Both values differ from what the reset should leave, so the checks below can't pass by
  // accident.
  shell_.motionKind = 1;
  shell_.laneMask = 4;
  SpawnEffect(&shell_, kShellResetKind, 0, nullptr, 0, 1.0f, 0.0f, true, true);
  EXPECT_EQ(shell_.motionKind, 2);
  EXPECT_EQ(shell_.remaining, md.kShellResetLife);
  EXPECT_EQ(shell_.laneMask, 0);
  EXPECT_EQ(shell_.colour, EffectColour(13));
  EXPECT_EQ(shell_.endColour, EffectColour(16));
  EXPECT_EQ(EffectCountdowns()[0], kCountdownIdle);  // no countdown for a reset

  // The shell is not in flight, so it stays as it is, but the countdown starts all the same. An
  // even colour uses the slot of half its number: 6 goes to slot 3.
  SpawnEffect(&shell_, kShellRestartKind, 6, nullptr, 0, 1.0f, 0.0f, true, true);
  EXPECT_EQ(shell_.motionKind, 2);  // only a shell in flight restarts
  EXPECT_EQ(EffectCountdowns()[3], kCountdownStart);
  shell_.motionKind = 0;
  SpawnEffect(&shell_, kShellRestartKind, 3, nullptr, 0, 1.0f, 0.0f, true, true);
  EXPECT_EQ(shell_.motionKind, 1);
  EXPECT_EQ(shell_.remaining, 3.0f);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SpawnEffectTest, AnUnknownKindLightsTheSceneAndDrawsOnce) {
  const uint32_t seed = RandomSeed();
  // The scene light takes this colour with 1 added to red, green and blue and a fourth component
  // of 0, so 0.25 becomes 1.25.
  shell_.colour = {0.25f, 0.5f, 0.75f, 1.0f};
  shell_.position = {1, 2, 3};
  SpawnEffect(&shell_, 21, 2, nullptr, 0, 1.0f, 0.0f, true, false);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(RandomSeed(), (seed + 99923u) * 72649u);
  EXPECT_EQ(FireworkPosition(),
            (Vector4{shell_.position.x, shell_.position.y, shell_.position.z, 0.0f}));
  EXPECT_EQ(FireworkColour(), (Vector4{1.25f, 1.5f, 1.75f, 0.0f}));
  EXPECT_EQ(EffectCountdowns()[1], kCountdownStart);
  EXPECT_EQ(Game().lightAddedThisFrame, 1);
  // Game() outlives the test, so the mark is cleared by hand.
  Game().lightAddedThisFrame = 0;
}

TEST_F(SpawnEffectTest, AFrozenMeterUsesTheFixedPresetAndLeavesAFadeMark) {
  Game().fadeList = std::make_unique<FadeList>(4);
  // With the identity matrix w is 1 and the projection leaves x and y alone, so the fade mark must
  // sit at the shell's own 0.5 and -0.25.
  Game().viewProjectionMatrix = Matrix::Identity();
  shell_.position = {0.5f, -0.25f, 2.0f};
  EXPECT_EQ(Spawn(2), (std::vector<float>{0}));
  EXPECT_EQ(Game().fadeList->count, 0u);

  Session().players[0].meterFrozen = 1;
  EXPECT_EQ(Spawn(7), (std::vector<float>{10000}));
  ASSERT_EQ(Game().fadeList->count, 1u);
  EXPECT_EQ(Game().fadeList->entries[0].x, 0.5f);
  EXPECT_EQ(Game().fadeList->entries[0].y, -0.25f);

  // A point behind the eye (w not above 0) leaves no mark.
  Game().viewProjectionMatrix.m[3][3] = -1.0f;
  Spawn(7);
  EXPECT_EQ(Game().fadeList->count, 1u);
  Game().fadeList.reset();
  Game().viewProjectionMatrix = Matrix{};
}

TEST_F(SpawnEffectTest, RingKindsTurnTheTwinRingByTheTwinYaw) {
  // Kind 3 reads preset 1, so the twin is switched on there.
  Tier(1, 0).twin = 1;
  SpawnEffect(&shell_, 3, 4, nullptr, 0, 1.0f, 0.0f, false, false);
  const auto commands = Drain();
  ASSERT_EQ(commands.size(), 2u);
  const auto* first = dynamic_cast<const RingShape*>(commands[0].emitter->shape);
  const auto* second = dynamic_cast<const RingShape*>(commands[1].emitter->shape);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->orientation == second->orientation);
  // The first colour component expected is 16 times the colour number over 255: colour 4 gives 64
  // / 255, and its twin takes colour 5 with 80 / 255.
  EXPECT_EQ(commands[0].emitter->colourRamp.keys[0].colour[0], static_cast<float>(4 * 16) / 255.0f);
  EXPECT_EQ(commands[1].emitter->colourRamp.keys[0].colour[0], static_cast<float>(5 * 16) / 255.0f);
}

// The scene cues of the countdowns: the frames at which colours start, and the cue expected
// in each step after the last start (-1 none).
struct CueCase {
  const char* name;
  std::vector<std::pair<int, uint32_t>> starts;  // (step, colour index)
  std::vector<int32_t> codes;                    // per step from step 0
};

TEST_F(SpawnEffectTest, CountdownsExpireIntoTheirScenesCues) {
  // A countdown runs out on the fifth tick, its start step included, so a start at step 0 cues at
  // step 4. A blend uses up the second countdown as well: after cue 4 nothing follows at step 6.
  // The order matters: 6 then 4 blends into cue 7, while 4 then 6 gives cues 2 and 3 apart. A
  // restart at step 2 moves the cue to step 6.
  const CueCase cases[] = {
      {"one colour 0", {{0, 0}}, {-1, -1, -1, -1, 0, -1}},
      {"0 then 2 blends", {{0, 0}, {2, 2}}, {-1, -1, -1, -1, 4, -1, -1, -1}},
      {"2 and 4 together", {{0, 2}, {0, 4}}, {-1, -1, -1, -1, 1, -1, -1}},
      {"0 and 6 together", {{0, 0}, {0, 6}}, {-1, -1, -1, -1, 0, -1, -1}},
      {"6 then 4 blends", {{0, 6}, {2, 4}}, {-1, -1, -1, -1, 7, -1, -1, -1}},
      {"4 then 6", {{0, 4}, {2, 6}}, {-1, -1, -1, -1, 2, -1, 3, -1}},
      {"a restart", {{0, 2}, {2, 2}}, {-1, -1, -1, -1, -1, -1, 1, -1}},
      {"odd colours start nothing", {{0, 1}, {0, 3}, {0, 7}}, {-1, -1, -1, -1, -1, -1}},
  };
  for (const CueCase& c : cases) {
    EffectCountdowns().fill(kCountdownIdle);
    for (size_t step = 0; step < c.codes.size(); ++step) {
      for (const auto& [at, colour] : c.starts) {
        // Starts come before the tick, so the step in which a colour starts already counts as its
        // first.
        if (static_cast<size_t>(at) == step) StartEffectCountdown(colour);
      }
      TickEffectCountdowns();
      EXPECT_EQ(SceneCueCode(), c.codes[step]) << c.name << " step " << step;
    }
  }
}

// A cue tints the scene's colour history toward its lane's colour, and a blend toward the point
// halfway between its two lanes' colours: the target is that colour halved and raised by the cue
// bias, with a full fourth channel.
TEST_F(SpawnEffectTest, EachSceneCueTintsTheHistoryWithItsLanesColours) {
  const auto& md = md::Data();
  // Cues 0 to 3 name the same lane twice, so their average is that lane's colour. For a blend of
  // components 0.8 and 0.4 the average is 0.6, and the target is 0.3 plus the bias. No cue pairs 0
  // with 6 or 2 with 4.
  const struct {
    int32_t code;
    int from;
    int to;
  } cases[] = {{0, 0, 0}, {1, 2, 2}, {2, 4, 4}, {3, 6, 6},
               {4, 0, 2}, {5, 2, 6}, {6, 0, 4}, {7, 4, 6}};
  for (const auto& c : cases) {
    // Cleared each time so that a cue which wrote nothing could not pass on the previous target.
    History().to = {};
    ApplySceneCue(c.code);
    const Vector4 p = EffectColour(c.from);
    const Vector4 q = EffectColour(c.to);
    const auto target = [&](float a, float b) { return (a + b) / 2 / 2 + md.kCueBias; };
    const Vector4 got = History().to;
    EXPECT_NEAR(got.x, target(p.x, q.x), 1e-6f) << "cue " << c.code;
    EXPECT_NEAR(got.y, target(p.y, q.y), 1e-6f) << "cue " << c.code;
    EXPECT_NEAR(got.z, target(p.z, q.z), 1e-6f) << "cue " << c.code;
    EXPECT_EQ(got.w, 1.0f) << "cue " << c.code;
  }
  History().to = {};
  ApplySceneCue(8);
  ApplySceneCue(-1);
  EXPECT_EQ(History().to, Vector4{}) << "a code past the eight cues leaves the history alone";
}

}  // namespace
}  // namespace game
