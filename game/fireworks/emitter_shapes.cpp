/*
 * Gives each new particle its start offset, velocity and acceleration by one of five patterns, and
 * holds the random generator behind them. EmitterSlot::InitParticle calls Sample once per particle
 * and adds the slot's position, inherited velocity and gravity. The draws advance one shared seed,
 * so their number and order are part of the simulation's result; the ring and point list also step
 * an index of their own.
 */
#include "game/fireworks/emitter_shapes.h"

#include <cmath>

#include "game/fireworks/rotation.h"
#include "game/module_data.h"

namespace game {
namespace {

uint32_t g_particleRandomSeed = 1;

void Zero(float v[4]) { v[0] = v[1] = v[2] = v[3] = 0.0f; }

// The row vector (v, 0) times m.
void RowTimesMatrix(float out[4], const float v[4], const Matrix& m) {
  for (int c = 0; c < 4; ++c) out[c] = (v[0] * m.m[0][c] + v[1] * m.m[1][c]) + v[2] * m.m[2][c];
}

}  // namespace

uint32_t& ParticleRandomSeed() { return g_particleRandomSeed; }

uint32_t NextParticleSeed() {
  // Relies on unsigned wrap-around at 2^32: from seed 1, 99,924 x 72,649 = 7,259,378,676 becomes
  // 2,964,411,380.
  g_particleRandomSeed = (g_particleRandomSeed + 99923u) * 72649u;
  return g_particleRandomSeed;
}

float NextParticleFraction() {
  // The product can round up to 1.0 for the top seeds; keep the fraction below 1.
  const float r = static_cast<float>(NextParticleSeed()) * md::Data().kParticleUnitScale;
  return r < 1.0f ? r : 0.99999994f;
}

void NextParticleDirection(float out[4]) {
  const auto& md = md::Data();
  const float a = static_cast<float>(NextParticleSeed()) * md.kParticleAngleScale;
  const float z = static_cast<float>(NextParticleSeed()) * md.kParticleSignedUnitScale - 1.0f;
  // Rounding can put z just outside -1 to 1; without the clamp the root of a negative number would
  // give NaN.
  const float ring = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  out[0] = ring * std::cos(a);
  out[1] = ring * std::sin(a);
  out[2] = z;
  out[3] = 0.0f;
}

BurstShape::BurstShape(const float scale[4], float speed_, float spread)
    : axisScale{scale[0], scale[1], scale[2], scale[3]}, speed(speed_), speedSpread(spread) {}

void BurstShape::Sample(float offset[4], float velocity[4], float acceleration[4]) {
  const float r = NextParticleFraction();
  float d[4];
  NextParticleDirection(d);
  // With speed 10, spread 0.2 and r = 0.5 the particle gets 10 x (1 - 0.1) = 9.
  const float s = speed * (1.0f - r * speedSpread);
  for (int i = 0; i < 4; ++i) velocity[i] = d[i] * axisScale[i] * s;
  Zero(offset);
  Zero(acceleration);
}

RingShape::RingShape(const Matrix& orientation_, int32_t count, float speed_, float jitter,
                     float spread)
    : orientation(orientation_),
      ringCount(count),
      speed(speed_),
      angleJitter(jitter),
      speedSpread(spread) {}

void RingShape::Sample(float offset[4], float velocity[4], float acceleration[4]) {
  const auto& md = md::Data();
  // Both draws come before the count test, so an empty ring advances the shared seed as far as a
  // full one.
  const float r1 = NextParticleFraction();
  const float r2 = NextParticleFraction();
  // A ring of no positions has no angle step; its particles get no velocity.
  if (ringCount <= 0) {
    Zero(velocity);
  } else {
    // The jitter is added to the index before the division, so it is measured in ring steps.
    // Without jitter, four positions give 0, 1/4, 1/2 and 3/4 of kRingTurn.
    const float angle = md.kRingTurn *
                        (static_cast<float>(nextIndex) + (r1 - md.kRingCentring) * angleJitter) /
                        static_cast<float>(ringCount);
    const float direction[4] = {static_cast<float>(std::sin(static_cast<double>(angle))), 0.0f,
                                static_cast<float>(std::cos(static_cast<double>(angle))), 0.0f};
    RowTimesMatrix(velocity, direction, orientation);
    const float s = speed * (1.0f - r2 * speedSpread);
    for (int i = 0; i < 4; ++i) velocity[i] *= s;
  }
  Zero(offset);
  Zero(acceleration);
  ++nextIndex;
}

CurlShape::CurlShape(float pull_, float speed_, float spread)
    : speed(speed_), speedSpread(spread), pull(pull_) {}

void CurlShape::Sample(float offset[4], float velocity[4], float acceleration[4]) {
  const auto& md = md::Data();
  const uint32_t s1 = NextParticleSeed();
  const uint32_t s2 = NextParticleSeed();
  const uint32_t s3 = NextParticleSeed();
  const uint32_t s4 = NextParticleSeed();
  const float a = static_cast<float>(s1) * md.kParticleAngleScale;
  const float b = static_cast<float>(s2) * md.kParticleAngleScale;
  const float u3 = static_cast<float>(s3) * md.kParticleSignedUnitScale - 1.0f;
  const float u4 = static_cast<float>(s4) * md.kParticleSignedUnitScale - 1.0f;
  // Reuses the first draw, so a particle's speed is tied to its angle a.
  const float r1 = static_cast<float>(s1) * md.kParticleUnitScale;
  Matrix m1;
  Matrix m2;
  MatrixFromPitchYawRoll(&m1, b, 0.0f, a);
  // The second matrix shifts both angles by the signed draws. With u3 = u4 = 0 a positive pull
  // would act straight back along the velocity; the shift turns it off that line and bends the
  // path.
  MatrixFromPitchYawRoll(&m2, b + md.kCurlSpread * u4, 0.0f, a + md.kCurlSpread * u3);
  RowTimesMatrix(velocity, upAxis, m1);
  const float s = speed * (1.0f - r1 * speedSpread);
  for (int i = 0; i < 4; ++i) velocity[i] *= s;
  RowTimesMatrix(acceleration, upAxis, m2);
  for (int i = 0; i < 4; ++i) acceleration[i] *= -pull;
  Zero(offset);
}

PointListShape::PointListShape(const PointList* points_, const Matrix& orientation_, float scale_)
    : orientation(orientation_),
      points(points_ != nullptr ? *points_ : PointList{}),
      scale(scale_) {}

void PointListShape::Sample(float offset[4], float velocity[4], float acceleration[4]) {
  Zero(offset);
  Zero(acceleration);
  // An empty figure gives no direction.
  if (points.count <= 0 || points.points == nullptr) {
    Zero(velocity);
    return;
  }
  const float* p = points.GetKey(nextIndex);
  // A point's distance from the origin sets its particle's speed, so the particles keep the
  // figure's form as they spread.
  const float v[4] = {p[0] * scale, p[1] * scale, p[2] * scale, 0.0f};
  RowTimesMatrix(velocity, v, orientation);
  velocity[3] = 0.0f;
  nextIndex = (nextIndex + 1) % points.count;
}

ScatterShape::ScatterShape(float offset_scale_, float speed_)
    : offsetScale(offset_scale_), speed(speed_) {}

void ScatterShape::Sample(float offset[4], float velocity[4], float acceleration[4]) {
  // Offset and velocity take separate directions, so a particle can start on one side and fly
  // toward the other.
  NextParticleDirection(offset);
  for (int i = 0; i < 4; ++i) offset[i] *= offsetScale;
  NextParticleDirection(velocity);
  for (int i = 0; i < 4; ++i) velocity[i] *= speed;
  Zero(acceleration);
}

}  // namespace game
