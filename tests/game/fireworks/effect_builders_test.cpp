/*
 * Calls the effect builders with a known tier and inspects the emitter trees they push. A builder
 * turns position, velocity, colour and tier into a root emitter with a shape, a colour ramp and
 * possibly a trail or expiry child, then pushes it to the ring as a spawn command; the fixture's
 * Drain decodes that and keeps the root for release at tear-down. The curve, size and trail
 * helpers are tested first, since the builder tests use their results as expected values. Ring,
 * palette, tempo and random seed are shared global state set by the fixture, and the last tests
 * check what happens when memory or the ring refuses.
 */
#include "game/fireworks/effect_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "effect_fixture.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/rhythm.h"

namespace game {
namespace {

using testing::PaletteWord;
using testing::SampleTier;
using testing::SpawnTest;

// Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7. The word's top byte is ignored and
// alpha is 1. Palette 3, colour 1 therefore gives 49, 101 and 203, each over 255.
std::array<float, 4> WordColour(uint32_t word) {
  return {static_cast<float>((word >> 16) & 0xFF) / 255.0f,
          static_cast<float>((word >> 8) & 0xFF) / 255.0f, static_cast<float>(word & 0xFF) / 255.0f,
          1.0f};
}

struct CurveCase {
  int32_t style;
  std::vector<int> colours;  // palette colour, -1 white, -2 transparent black
  // Lengths of the single steps, not end times; ExpectCurve adds them up. There must be as many as
  // there are colours.
  std::vector<float> durations;
};

void ExpectCurve(const ColourRamp& curve, const CurveCase& c, uint32_t palette) {
  // A wrong count returns here, before the loop can index past the expected lists. It leaves just
  // this helper, so the caller goes on with its next style.
  ASSERT_EQ(curve.count, static_cast<int>(c.colours.size())) << "style " << c.style;
  float end = 0.0f;
  for (int i = 0; i < curve.count; ++i) {
    const int colour = c.colours[static_cast<size_t>(i)];
    // All zeros is already the transparent black that -2 stands for, so that value needs no
    // branch.
    std::array<float, 4> want{};
    if (colour == -1) want = {1, 1, 1, 1};
    if (colour >= 0) want = WordColour(PaletteWord(palette, static_cast<uint32_t>(colour)));
    EXPECT_EQ(curve.keys[i].colour, want) << "style " << c.style << " key " << i;
    // A final duration of 0 puts the last key at the same time as the one before it. Style 0 with
    // f = 0.25 ends its keys at 0.75, 1 and 1.
    end += c.durations[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(curve.keys[i].endTime, end) << "style " << c.style << " key " << i;
  }
}

TEST_F(SpawnTest, FadingCurvesFollowTheStyleTable) {
  const auto& md = md::Data();
  const float f = 0.25f;
  const float s3 = md.kCurveStep3, s4 = md.kCurveStep4, s5 = md.kCurveStep5, s6 = md.kCurveStep6;
  // Colour 0 comes twice at the start, so the first step holds it before the blend begins. Every
  // style here ends in transparent black, and the styles outside 0 to 7 consist of that key alone.
  const CurveCase cases[] = {
      {0, {0, 0, -2}, {1.0f - f, f, 0}},
      {1, {0, 0, -1, -2}, {s3, s3, s3, 0}},
      {2, {0, 0, 1, -2}, {s3, s3, s3, 0}},
      {3, {0, 0, 1, -2}, {s3, s3, s3, 0}},
      {4, {0, 0, 1, 2, -2}, {s4, s4, s4, s4, 0}},
      {5, {0, 0, 1, 2, 3, -2}, {s5, s5, s5, s5, s5, 0}},
      {6, {0, 0, 1, 2, 3, 4, -2}, {s6, s6, s6, s6, s6, s6, 0}},
      {7, {0, 0, 4, -2}, {s3, s3, s3, 0}},
      {8, {-2}, {0}},
      {-1, {-2}, {0}},
  };
  for (const CurveCase& c : cases) {
    ColourRamp curve;
    curve.AddKey(1.0f, {});  // cleared first
    BuildFadingColourCurve(curve, c.style, 3, f);
    ExpectCurve(curve, c, 3);
  }
}

TEST_F(SpawnTest, HeldCurvesEndOnTheirLastColour) {
  const auto& md = md::Data();
  const float h = md.kHalfFactor, s3 = md.kCurveStep3, s4 = md.kCurveStep4, s5 = md.kCurveStep5;
  // These are the fading sequences without the black key. With one step fewer, each step is
  // longer: style 4 uses the step of three here and the step of four when fading. Style 8 gives an
  // empty ramp, not a single key.
  const CurveCase cases[] = {
      {0, {0, 0}, {1, 0}},
      {1, {0, 0, -1}, {h, h, 0}},
      {3, {0, 0, 1}, {h, h, 0}},
      {4, {0, 0, 1, 2}, {s3, s3, s3, 0}},
      {5, {0, 0, 1, 2, 3}, {s4, s4, s4, s4, 0}},
      {6, {0, 0, 1, 2, 3, 4}, {s5, s5, s5, s5, s5, 0}},
      {7, {0, 0, 4}, {h, h, 0}},
      {8, {}, {}},
  };
  for (const CurveCase& c : cases) {
    ColourRamp curve;
    BuildHeldColourCurve(curve, c.style, 7);
    ExpectCurve(curve, c, 7);
  }
}

TEST_F(SpawnTest, APaletteIndexPastTheTableWrapsToTheFirstPalettes) {
  ColourRamp wrapped;
  ColourRamp first;
  // The fixture's palette table has rows 0 to 15, so 16 is the first index past it and must give
  // the colours of row 0.
  BuildFadingColourCurve(wrapped, 2, 16, 0.5f);  // a twin of colour 15 gets colour 0
  BuildFadingColourCurve(first, 2, 0, 0.5f);
  for (int i = 0; i < first.count; ++i) EXPECT_EQ(wrapped.keys[i].colour, first.keys[i].colour);
}

TEST_F(SpawnTest, SizeClassesMapToTheirLevelPairs) {
  const auto& md = md::Data();
  const float S1 = md.kSizeLevelS1, S3 = md.kSizeLevelS3;
  // The end level comes before the start level in these rows. Classes 0 to 3 keep one level
  // throughout, 4 to 9 pair two different ones, and a class outside that range gives 0 for both.
  const struct {
    int32_t sizeClass;
    float end, start;
  } cases[] = {{0, 0, 0},  {1, S1, S1}, {2, 1, 1},   {3, S3, S3}, {4, 0, S1}, {5, 0, 1},
               {6, 0, S3}, {7, S1, 1},  {8, S1, S3}, {9, 1, S3},  {10, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(SizeEndForClass(c.sizeClass), c.end) << c.sizeClass;
    EXPECT_EQ(SizeStartForClass(c.sizeClass), c.start) << c.sizeClass;
  }
}

TEST_F(SpawnTest, TrailFlagsChooseLifetimesSizesAndCounts) {
  const auto& md = md::Data();
  // 0x02 and 0x20 share no bit with the first two rows and get the same default values. In the
  // 0x44 row one constant serves as both start size and amount.
  const struct {
    uint32_t flags;
    float minLife, maxLife, endSize, startSize, amount;
  } cases[] = {
      {0x11, md.kTrailLifeL10[0], md.kTrailLifeL10[1], md.kTrailRampR01, md.kTrailRampR01,
       md.kTrailCountN01},
      {0x44, md.kTrailLifeL40[0], md.kTrailLifeL40[1], md.kTrailRampR04[0], md.kTrailRampR04[1],
       md.kTrailRampR04[1]},
      {0x02, md.kDragHeavy, 2.0f, md.kTrailRampDefault[0], md.kTrailRampDefault[1], md.kRampLevelB},
      {0x20, md.kDragHeavy, 2.0f, md.kTrailRampDefault[0], md.kTrailRampDefault[1], md.kRampLevelB},
  };
  for (const auto& c : cases) {
    Emitter* trail = CreateTrailEmitter(c.flags, 0.75f, 4.5f);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->minLife, c.minLife) << c.flags;
    EXPECT_EQ(trail->maxLife, c.maxLife) << c.flags;
    EXPECT_EQ(trail->endSize, c.endSize) << c.flags;
    EXPECT_EQ(trail->startSize, c.startSize) << c.flags;
    EXPECT_EQ(trail->emitAmount, c.amount) << c.flags;
    EXPECT_EQ(trail->drag, 2.0f);
    EXPECT_EQ(trail->gravity, md.kGravityFactor);
    auto* shape = dynamic_cast<ScatterShape*>(trail->shape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->offsetScale, 0.75f);
    EXPECT_EQ(shape->speed, 4.5f);
    EXPECT_EQ(trail->colourRamp.count, 2);
    // This trail was never pushed, so the fixture does not know of it, and no reference holds it;
    // the test has to release it by hand.
    ReleaseUnheldTree(trail);
  }
  // Flags of 0 mean no trail at all, so callers have to accept a null result.
  EXPECT_EQ(CreateTrailEmitter(0, 1.0f, 1.0f), nullptr);
}

// What one-emitter builders store besides the tier's own values.
struct KindCase {
  int kind;
  std::function<void(const Vector3&, const Vector3&, uint32_t, const FireworkPresetTier&)> build;
  // The checks below use ramp for both start and end size, add extraLife to the tier's lifetime
  // for the longest life, and multiply gravityFactor by the tier's power.
  float ramp, extraLife, inherit, drag, gravityFactor, fade;
  float trailRadius, trailSpeed;
  // "ring" and "curl" name their own shape classes; any other value expects a BurstShape. Of
  // those, "burst1" has a speed spread of 1 and the others 0, and "squash" also scales the second
  // axis.
  std::string shape;
};

TEST_F(SpawnTest, EachBuilderStoresItsKindsConstants) {
  const auto& md = md::Data();
  const Matrix turn = Matrix::Identity();
  // Kinds 3 and 12 take a rotation as a fifth argument. The wrapper supplies the identity, so they
  // fit the same signature as the rest; it copies fn and turn and so depends on no local variable.
  auto ring = [&](auto fn) {
    return [fn, turn](const Vector3& p, const Vector3& v, uint32_t c, const FireworkPresetTier& t) {
      fn(p, v, c, t, turn);
    };
  };
  const float s2 = md.kCurveStep2, s5 = md.kCurveStep5, S1 = md.kSizeLevelS1;
  const float gf = md.kGravityFactor, wide = md.kGravityFactorWide;
  const float A = md.kFadeFractionA, B = md.kFadeFractionB, ts = md.kTrailSpeed;
  const KindCase cases[] = {
      {2, BuildEffectKind2, md.kRampLevelA, s2, s5, md.kDragLight, gf, A, S1, ts, "burst0"},
      {3, ring(BuildEffectKind3), md.kRampLevelB, s2, s5, md.kDragLight, gf, A, S1, ts, "ring"},
      {4, BuildEffectKind4, md.kRampLevelB, s2, 1, md.kDragHeavy, gf, A, S1, ts, "burst1"},
      {6, BuildEffectKind6, md.kRampLevelA, 0, s5, s2, gf, B, S1, ts, "curl"},
      {7, BuildEffectKind7, md.kRampLevelB, s2, 1, md.kDragKind7, gf, A, S1, ts, "burst1"},
      {8, BuildEffectKind8, md.kRampLevelC, s2, 1, md.kRingJitter, wide, B, S1, ts, "burst0"},
      {9, BuildEffectKind9, md.kRampLevelA, s2, s2, S1, wide, B, s2, md.kTrailSpeedWide, "squash"},
      {11, BuildEffectKind11, md.kRampLevelB, s2, s5, md.kDragKind11, gf, A, S1, ts, "burst0"},
      {12, ring(BuildEffectKind12), md.kRampLevelB, s2, s5, md.kDragKind11, gf, A, S1, ts, "ring"},
  };
  const FireworkPresetTier tier = SampleTier();
  // 3.0 * 1.5 = 4.5, the speed expected of each shape below.
  const float V = tier.speedFactor * tier.power;
  for (const KindCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    c.build({1, 2, 3}, {4, 5, 6}, 9, tier);
    const SpawnCommand command = Single();
    const Emitter* e = command.emitter;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(command.mode, kEmitBurst);
    EXPECT_EQ(command.colour, 0xFFFFFFFFu);
    EXPECT_EQ(command.position[0], 1.0f);
    EXPECT_EQ(command.position[3], 1.0f);
    EXPECT_EQ(command.velocity[2], 6.0f);
    EXPECT_EQ(command.velocity[3], 0.0f);
    // The root travels through the ring with no reference held. Its trail is owned by the root and
    // so has a count of 1.
    EXPECT_EQ(e->refCount, 0);
    EXPECT_EQ(e->startSize, c.ramp);
    EXPECT_EQ(e->endSize, c.ramp);
    EXPECT_EQ(e->minLife, tier.lifetime);
    EXPECT_EQ(e->maxLife, tier.lifetime + c.extraLife);
    EXPECT_EQ(e->inheritVelocity, c.inherit);
    EXPECT_EQ(e->drag, c.drag);
    EXPECT_EQ(e->gravity, c.gravityFactor * tier.power);
    // The amount is the tier's count, which the ring shape below uses as its ringCount too.
    EXPECT_EQ(e->emitAmount, 12.0f);
    EXPECT_EQ(e->colourRamp.keys[0].endTime, md.kCurveStep3);  // style 2
    // The tier's sizeClass is 4 and its trailSizeClass 9, so a builder that mixed them up would
    // fail here or at the trail check.
    EXPECT_EQ(e->startTexParam, SizeStartForClass(4));
    EXPECT_EQ(e->endTexParam, SizeEndForClass(4));
    EXPECT_EQ(e->spriteIndex, 5);
    EXPECT_EQ(e->spinRate, 0.875f);
    EXPECT_EQ(e->flags, kEmitterHasTrail);
    const Emitter* trail = e->trailEmitter.get();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->refCount, 1);
    EXPECT_EQ(trail->startTexParam, SizeStartForClass(9));
    EXPECT_EQ(trail->spriteIndex, 6);
    EXPECT_EQ(trail->spinRate, 1.125f);
    const auto* scatter = dynamic_cast<const ScatterShape*>(trail->shape);
    ASSERT_NE(scatter, nullptr);
    EXPECT_EQ(scatter->offsetScale, c.trailRadius);
    EXPECT_EQ(scatter->speed, c.trailSpeed);
    if (c.shape == "ring") {
      const auto* s = dynamic_cast<const RingShape*>(e->shape);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->ringCount, 12);
      EXPECT_EQ(s->speed, V);
      EXPECT_EQ(s->angleJitter, md.kRingJitter);
      EXPECT_EQ(s->speedSpread, md.kRingSpeedSpread);
    } else if (c.shape == "curl") {
      const auto* s = dynamic_cast<const CurlShape*>(e->shape);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->pull, md.kConeFall * tier.power);
      EXPECT_EQ(s->speed, V);
      EXPECT_EQ(s->speedSpread, 1.0f);
    } else {
      const auto* s = dynamic_cast<const BurstShape*>(e->shape);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->speed, V);
      EXPECT_EQ(s->speedSpread, c.shape == "burst1" ? 1.0f : 0.0f);
      EXPECT_EQ(s->axisScale[1], c.shape == "squash" ? md.kRingJitter : 1.0f);
    }
  }
}

TEST_F(SpawnTest, SizeClassChangesOnlyTheTextureParameter) {
  FireworkPresetTier a = SampleTier();
  FireworkPresetTier b = a;
  // Class 4 starts at S1 and class 8 at S3, so the start value must differ while the particle
  // sizes stay as they were.
  b.sizeClass = 8;
  BuildEffectKind2({}, {}, 1, a);
  BuildEffectKind2({}, {}, 1, b);
  const auto commands = Drain();
  ASSERT_EQ(commands.size(), 2u);
  const Emitter* x = commands[0].emitter;
  const Emitter* y = commands[1].emitter;
  EXPECT_EQ(x->startSize, y->startSize);
  EXPECT_EQ(x->endSize, y->endSize);
  EXPECT_NE(x->startTexParam, y->startTexParam);
  EXPECT_EQ(y->startTexParam, SizeStartForClass(8));
  EXPECT_EQ(y->endTexParam, SizeEndForClass(8));
}

TEST_F(SpawnTest, KindFiveSharesOneTrailAndEveryEmitterGoesOnce) {
  const auto& md = md::Data();
  PlayTimeline timeline;
  // The game's pointer owns what it is given, but this timeline is on the stack. It must be
  // released again before the test returns, so no fatal assertion may stand between the two calls.
  Game().playTimeline.reset(&timeline);
  BuildEffectKind5({}, {}, 2, SampleTier());
  Game().playTimeline.release();
  // The fixture's tempo is 2, so the beats are halved to get the delay. The shells live exactly as
  // long, which makes the cue and their expiry coincide.
  EXPECT_EQ(timeline.cueCountdown, md.kReportBeats / 2.0f);

  auto commands = Drain();
  // Drain has already noted the root for release at tear-down. Without this line it would be
  // released a second time after the slot below frees it.
  roots_.clear();  // released below, by hand
  ASSERT_EQ(commands.size(), 1u);
  Emitter* shells = commands[0].emitter;
  Emitter* flash = shells->expiryEmitter.get();
  Emitter* trail = shells->trailEmitter.get();
  ASSERT_NE(flash, nullptr);
  ASSERT_EQ(flash->trailEmitter.get(), trail);
  EXPECT_EQ(shells->flags, kEmitterHasTrail | kEmitterHasExpiry);
  EXPECT_EQ(shells->minLife, md.kReportBeats / 2.0f);
  EXPECT_EQ(shells->maxLife, shells->minLife);
  EXPECT_EQ(flash->emitAmount, md.kTrailSpeed);
  EXPECT_EQ(flash->inheritVelocity, md.kFlashInherit);
  EXPECT_EQ(shells->colourRamp.count, 3);  // held style 2: no black key
  auto counts = [&] {
    return std::vector<int32_t>{shells->refCount, flash->refCount, trail->refCount};
  };
  // Holding an emitter also counts for its children. The trail gets 1 from the flash, 1 more when
  // the shells hold the flash, and 1 from the shells' own trail slot, which makes 3.
  EXPECT_EQ(counts(), (std::vector<int32_t>{0, 1, 3}));
  {
    EmitterRef slot(shells);
    // Holding the root adds 1 to the shells and 1 to the flash, but 2 to the trail, which is
    // reached directly and through the flash: 3 becomes 5.
    EXPECT_EQ(counts(), (std::vector<int32_t>{1, 2, 5}));
  }  // LeakSanitizer checks that dropping the one reference freed all three
}

TEST_F(SpawnTest, KindFiveWithoutATempoHasNoDelayAndArmsNoReport) {
  // Dividing by this tempo would carry NaN into the lifetime and the countdown; the expected
  // result is a plain 0 in both.
  CurrentChartTuning().tempo = std::nanf("");
  PlayTimeline timeline;
  Game().playTimeline.reset(&timeline);
  BuildEffectKind5({}, {}, 2, SampleTier());
  Game().playTimeline.release();
  EXPECT_EQ(timeline.cueCountdown, 0.0f);
  EXPECT_EQ(Single().emitter->minLife, 0.0f);
}

TEST_F(SpawnTest, AVolleySpacesItsBurstsByTheTempo) {
  const auto& md = md::Data();
  FireworkPresetTier tier = SampleTier();
  tier.count = 4;
  const uint32_t seed = RandomSeed();
  BuildEffectKind10({10, 20, 30}, {1, 1, 1}, 0, tier);
  const auto commands = Drain();
  ASSERT_EQ(commands.size(), 4u);
  const float reach = tier.speedFactor * tier.power;
  for (size_t i = 0; i < 4; ++i) {
    const SpawnCommand& c = commands[i];
    EXPECT_EQ(c.mode, kEmitDelayed);
    // The tempo of 2 halves the burst index, so the four bursts wait 0, 0.5, 1 and 1.5 times the
    // constant.
    EXPECT_FLOAT_EQ(c.duration, static_cast<float>(i) / 2.0f * md.kTrailCountN01);
    EXPECT_EQ(c.emitter->emitAmount, md.kVolleyBurstCount);
    EXPECT_EQ(c.emitter->inheritVelocity, 0.0f);
    EXPECT_EQ(c.emitter->gravity, md.kGravityFactorVolley * tier.power);
    const float at[3] = {10, 20, 30};
    for (int k = 0; k < 3; ++k) {
      // The first burst sits exactly on the given position. Later ones may be off by up to 3.0 *
      // 1.5 = 4.5 on each axis, and the extra 0.001 allows for float rounding.
      if (i == 0) {
        EXPECT_EQ(c.position[k], at[k]);
      } else {
        EXPECT_LE(std::fabs(c.position[k] - at[k]), reach + 1e-3f);
      }
    }
  }
  uint32_t expected = seed;
  // Repeats the generator's step, with unsigned wrap-around, for three later bursts of three axes
  // each. One draw more or fewer would shift all random values that follow.
  for (int d = 0; d < 9; ++d) expected = (expected + 99923u) * 72649u;
  EXPECT_EQ(RandomSeed(), expected);  // three draws for each burst after the first
}

TEST_F(SpawnTest, AVolleyOfNoBurstsTakesNoDraw) {
  FireworkPresetTier tier = SampleTier();
  tier.count = 0;
  BuildEffectKind10({}, {}, 0, tier);
  EXPECT_TRUE(Drain().empty());
  // 777 is the seed set by the fixture, so an empty volley leaves the random sequence untouched.
  EXPECT_EQ(RandomSeed(), 777u);
}

TEST_F(SpawnTest, APictureLeavesAtOnceOrPointAfterPoint) {
  const auto& md = md::Data();
  std::vector<float> points(40 * 3, 1.0f);
  PictureRecord picture;
  picture.points = {40, points.data()};
  // Below the threshold all 40 points leave in one burst, and the tier's count of 10 plays no part
  // in the amount.
  picture.rateFactor = md.kPictureRateThreshold * 0.5f;
  FireworkPresetTier tier = SampleTier();
  tier.count = 10;
  BuildEffectKind18({}, {}, 0, tier, &picture);
  SpawnCommand c = Single();
  EXPECT_EQ(c.mode, kEmitBurst);
  EXPECT_EQ(c.emitter->emitAmount, 40.0f);
  EXPECT_EQ(c.emitter->maxLife, c.emitter->minLife);

  picture.rateFactor = 2.0f;
  BuildEffectKind18({}, {}, 0, tier, &picture);
  c = Single();
  EXPECT_EQ(c.mode, kEmitStream);
  // Above the threshold the rate is the tier's count times the factor, 10 * 2 = 20, and 40 points
  // at that rate take the 2 seconds checked next.
  EXPECT_EQ(c.emitter->emitAmount, 20.0f);
  EXPECT_EQ(c.duration, 2.0f);
  const auto* shape = dynamic_cast<const PointListShape*>(c.emitter->shape);
  ASSERT_NE(shape, nullptr);
  // The shape keeps the picture's own pointer and makes no copy, so the points must stay in place
  // for as long as it emits.
  EXPECT_EQ(shape->points.points, picture.points.points);
  EXPECT_EQ(shape->points.count, picture.points.count);

  // None of the calls from here on may push anything; the single Drain at the end covers them all.
  // Their settings accumulate, so the count of 0 still applies when the factor becomes NaN and the
  // point list empty.
  BuildEffectKind18({}, {}, 0, tier, nullptr);
  tier.count = 0;  // point after point at no rate: nothing to emit
  BuildEffectKind18({}, {}, 0, tier, &picture);
  picture.rateFactor = std::nanf("");
  BuildEffectKind18({}, {}, 0, tier, &picture);
  picture.points.count = 0;
  BuildEffectKind18({}, {}, 0, tier, &picture);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SpawnTest, AFailedAllocationReleasesThePartialTreeAndPushesNothing) {
  const FireworkPresetTier tier = SampleTier();
  const Matrix turn = Matrix::Identity();
  const std::function<void()> builds[] = {
      [&] { BuildEffectKind2({}, {}, 0, tier); },
      [&] { BuildEffectKind3({}, {}, 0, tier, turn); },
      [&] { BuildEffectKind5({}, {}, 0, tier); },
      [&] { BuildEffectKind6({}, {}, 0, tier); },
  };
  for (const auto& build : builds) {
    // Each allocation in turn is the one refused; the last run lets them all through.
    for (int allowed = 0;; ++allowed) {
      int made = 0;
      // Requests numbered from 0 pass while they are below allowed, and refused ones are counted
      // too. The gate refers to this round's locals, so it must be replaced before anything else
      // allocates; tear-down clears the last one.
      SetEffectAllocationGate([&] { return made++ < allowed; });
      build();
      const size_t pushed = Drain().size();
      // No request was refused, so the whole tree was built and must be pushed once. A builder
      // with three allocations is refused at allowed 0, 1 and 2 and gets here at 3.
      if (made <= allowed) {
        EXPECT_EQ(pushed, 1u);
        break;
      }
      EXPECT_EQ(pushed, 0u) << allowed;
    }
  }
}

TEST_F(SpawnTest, ARefusedPushReleasesTheTreeAndEndsTheVolley) {
  // Without a ring no push can succeed. The trees never reach Drain, so the fixture cannot release
  // them and the builder has to do it.
  EffectRing() = nullptr;
  FireworkPresetTier tier = SampleTier();
  tier.count = 5;
  const uint32_t seed = RandomSeed();
  BuildEffectKind10({}, {}, 0, tier);
  BuildEffectKind5({}, {}, 0, tier);
  EXPECT_EQ(RandomSeed(), seed);  // the first burst was refused, so no offset was drawn
  EffectRing() = ring_.get();
  EXPECT_TRUE(Drain().empty());
}

}  // namespace
}  // namespace game
