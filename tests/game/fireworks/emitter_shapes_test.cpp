// The five emitter shapes' samples, on synthetic module data: where each puts its particle and
// how many draws of the coordinator's generator it takes.
#include "game/fireworks/emitter_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/fireworks/rotation.h"
#include "game/module_data.h"

namespace game {
namespace {

constexpr uint32_t kSeed = 0x2468ACE1u;

struct Sampled {
  float offset[4];
  float velocity[4];
  float acceleration[4];
};

Sampled SampleOnce(EmitterShape& shape) {
  Sampled s;
  for (int i = 0; i < 4; ++i) s.offset[i] = s.velocity[i] = s.acceleration[i] = 99.0f;
  shape.Sample(s.offset, s.velocity, s.acceleration);
  return s;
}

// The generator's seed `steps` draws after kSeed.
uint32_t SeedAfter(int steps) {
  uint32_t seed = kSeed;
  for (int k = 0; k < steps; ++k) seed = (seed + 99923u) * 72649u;
  return seed;
}

float Length3(const float v[4]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void ExpectZero(const float v[4], const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], 0.0f) << what << "[" << i << "]";
}

void ExpectNear4(const float got[4], const float want[4], const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << "[" << i << "]";
}

// A sample that only moves its particle: no start offset, no acceleration.
void ExpectVelocityOnly(const Sampled& s, const float want[4]) {
  ExpectNear4(s.velocity, want, "velocity");
  ExpectZero(s.offset, "offset");
  ExpectZero(s.acceleration, "acceleration");
}

// A rotation that sends x to y, y to z and z to x, with a translation row a shape must not use.
Matrix Turned() {
  Matrix m;
  m.m[0][1] = 1.0f;
  m.m[1][2] = 1.0f;
  m.m[2][0] = 1.0f;
  m.m[3][0] = 7.0f;
  m.m[3][1] = -3.0f;
  m.m[3][2] = 5.0f;
  m.m[3][3] = 1.0f;
  return m;
}

class EmitterShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    ParticleRandomSeed() = kSeed;
  }
};

// Each axis of the random direction is scaled by its own factor: the velocity divided by the
// scales is a direction of length speed x (1 - r x spread), r being the first draw.
TEST_F(EmitterShapeTest, ABurstScalesEachAxisOfItsDirectionByItsOwnFactor) {
  const float scale[4] = {1.0f, 2.0f, 0.5f, 3.0f};
  BurstShape shape(scale, 8.0f, 0.5f);
  const Sampled s = SampleOnce(shape);
  EXPECT_EQ(ParticleRandomSeed(), SeedAfter(3));

  ParticleRandomSeed() = kSeed;
  const float r = NextParticleFraction();
  float d[4];
  NextParticleDirection(d);
  const float speed = 8.0f * (1.0f - r * 0.5f);
  const float want[4] = {d[0] * speed, d[1] * 2.0f * speed, d[2] * 0.5f * speed, 0.0f};
  ExpectVelocityOnly(s, want);
  const float unscaled[4] = {s.velocity[0], s.velocity[1] / 2.0f, s.velocity[2] / 0.5f, 0.0f};
  EXPECT_NEAR(Length3(unscaled), speed, 1e-4f);
}

// Without jitter or spread a ring of four places its particles a quarter turn apart in the x-z
// plane, turned by the orientation's rows; the fifth starts the next turn.
TEST_F(EmitterShapeTest, ARingStepsItsAngleEvenlyThroughTheOrientation) {
  RingShape shape(Turned(), 4, 2.0f, 0.0f, 0.0f);
  // (sin a, 0, cos a) through the rows: sin a x row 0 + cos a x row 2 = (cos a, sin a, 0).
  const float want[5][4] = {{2.0f, 0.0f, 0.0f, 0.0f},
                            {0.0f, 2.0f, 0.0f, 0.0f},
                            {-2.0f, 0.0f, 0.0f, 0.0f},
                            {0.0f, -2.0f, 0.0f, 0.0f},
                            {2.0f, 0.0f, 0.0f, 0.0f}};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const Sampled s = SampleOnce(shape);
    ExpectVelocityOnly(s, want[k]);
    EXPECT_EQ(shape.nextIndex, k + 1);
    EXPECT_EQ(ParticleRandomSeed(), SeedAfter(2 * (k + 1)));
  }
}

// The jitter moves the angle by (r1 - the centring) x jitter steps and the spread slows by r2.
TEST_F(EmitterShapeTest, ARingsJitterAndSpreadComeFromItsTwoDraws) {
  RingShape shape(Matrix::Identity(), 8, 3.0f, 0.6f, 0.4f);
  shape.nextIndex = 3;
  const Sampled s = SampleOnce(shape);
  ParticleRandomSeed() = kSeed;
  const float r1 = NextParticleFraction();
  const float r2 = NextParticleFraction();
  const double angle = md::Data().kRingTurn * (3.0 + (r1 - md::Data().kRingCentring) * 0.6) / 8.0;
  const float speed = 3.0f * (1.0f - r2 * 0.4f);
  const float want[4] = {static_cast<float>(std::sin(angle)) * speed, 0.0f,
                         static_cast<float>(std::cos(angle)) * speed, 0.0f};
  ExpectVelocityOnly(s, want);
}

// A curl flies out along the up axis turned by the first two angles, at a speed slowed by the
// first draw, and is pulled back along the same axis turned a little further by the last two.
TEST_F(EmitterShapeTest, ACurlFliesOutAndIsPulledBackAlongANearbyAxis) {
  const auto& md = md::Data();
  CurlShape shape(5.0f, 4.0f, 0.5f);
  const Sampled s = SampleOnce(shape);
  EXPECT_EQ(ParticleRandomSeed(), SeedAfter(4));

  const float a = static_cast<float>(SeedAfter(1)) * md.kParticleAngleScale;
  const float b = static_cast<float>(SeedAfter(2)) * md.kParticleAngleScale;
  const float u3 = static_cast<float>(SeedAfter(3)) * md.kParticleSignedUnitScale - 1.0f;
  const float u4 = static_cast<float>(SeedAfter(4)) * md.kParticleSignedUnitScale - 1.0f;
  const float r1 = static_cast<float>(SeedAfter(1)) * md.kParticleUnitScale;
  Matrix out;
  Matrix back;
  MatrixFromPitchYawRoll(&out, b, 0.0f, a);
  MatrixFromPitchYawRoll(&back, b + md.kCurlSpread * u4, 0.0f, a + md.kCurlSpread * u3);
  const float speed = 4.0f * (1.0f - r1 * 0.5f);
  float wantVelocity[4];
  float wantAcceleration[4];
  for (int i = 0; i < 4; ++i) {
    wantVelocity[i] = out.m[1][i] * speed;
    wantAcceleration[i] = back.m[1][i] * -5.0f;
  }
  ExpectNear4(s.velocity, wantVelocity, "velocity");
  ExpectNear4(s.acceleration, wantAcceleration, "acceleration");
  EXPECT_NEAR(Length3(s.velocity), speed, 1e-4f);
  EXPECT_NEAR(Length3(s.acceleration), 5.0f, 1e-4f);
  ExpectZero(s.offset, "offset");
}

// A figure's points, scaled and turned by the orientation's first three rows, one a particle in
// turn, over again after the last; no draws.
TEST_F(EmitterShapeTest, APointListSendsEachParticleToTheNextPointOfTheFigure) {
  const float figure[] = {1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, -1.0f, 3.0f};
  const PointList points{3, figure};
  PointListShape shape(&points, Turned(), 2.0f);
  // (x, y, z) through the rows: (z, x, y), doubled.
  const float want[4][4] = {{0.0f, 2.0f, 0.0f, 0.0f},
                            {0.0f, 0.0f, 4.0f, 0.0f},
                            {6.0f, 2.0f, -2.0f, 0.0f},
                            {0.0f, 2.0f, 0.0f, 0.0f}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const Sampled s = SampleOnce(shape);
    ExpectVelocityOnly(s, want[k]);
    EXPECT_EQ(shape.nextIndex, (k + 1) % 3);
  }
  EXPECT_EQ(ParticleRandomSeed(), kSeed);
}

// A scatter starts its particle off the slot, along one random direction, and sends it along a
// second, independent one.
TEST_F(EmitterShapeTest, AScatterOffsetsAndMovesAlongTwoDirections) {
  ScatterShape shape(0.25f, 3.0f);
  const Sampled s = SampleOnce(shape);
  EXPECT_EQ(ParticleRandomSeed(), SeedAfter(4));
  ParticleRandomSeed() = kSeed;
  float first[4];
  float second[4];
  NextParticleDirection(first);
  NextParticleDirection(second);
  float wantOffset[4];
  float wantVelocity[4];
  for (int i = 0; i < 4; ++i) {
    wantOffset[i] = first[i] * 0.25f;
    wantVelocity[i] = second[i] * 3.0f;
  }
  ExpectNear4(s.offset, wantOffset, "offset");
  ExpectNear4(s.velocity, wantVelocity, "velocity");
  EXPECT_NEAR(Length3(s.offset), 0.25f, 1e-5f);
  EXPECT_NEAR(Length3(s.velocity), 3.0f, 1e-5f);
  ExpectZero(s.acceleration, "acceleration");
}

}  // namespace
}  // namespace game
