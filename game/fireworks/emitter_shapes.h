// game/fireworks/emitter_shapes.h: the five emitter shapes and the coordinator's random
// generator. Shapes sample only on the coordinator thread, inside the emission step, so their
// counters need no lock; they draw from the coordinator's own generator, which makes the
// simulation depend only on its commands, whatever the main thread draws meanwhile.
#pragma once

#include <cstdint>

#include "game/fireworks/emitter.h"
#include "game/foundation/matrix.h"

namespace game {

// The coordinator's generator: the game's step, seed = (seed + 99,923) x 72,649 mod 2^32.
uint32_t& ParticleRandomSeed();
uint32_t NextParticleSeed();
float NextParticleFraction();  // [0, 1)
// A random direction of length 1 from two draws (two angles).
void NextParticleDirection(float out[4]);

// A figure's points: three floats each, one every 12 bytes.
struct PointList {
  int32_t count = 0;
  const float* points = nullptr;
  const float* GetKey(int32_t i) const { return points + 3 * i; }
};

class BurstShape final : public EmitterShape {
 public:
  BurstShape(const float axisScale[4], float speed, float speedSpread);
  void Sample(float offset[4], float velocity[4], float acceleration[4]) override;

  float axisScale[4];
  float speed;
  float speedSpread;
};

class RingShape final : public EmitterShape {
 public:
  RingShape(const Matrix& orientation, int32_t ringCount, float speed, float angleJitter,
            float speedSpread);
  void Sample(float offset[4], float velocity[4], float acceleration[4]) override;

  Matrix orientation;
  int32_t ringCount;
  int32_t nextIndex = 0;
  float speed;
  float angleJitter;
  float speedSpread;
};

class CurlShape final : public EmitterShape {
 public:
  CurlShape(float pull, float speed, float speedSpread);
  void Sample(float offset[4], float velocity[4], float acceleration[4]) override;

  float upAxis[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  float speed;
  float speedSpread;
  float pull;
};

class PointListShape final : public EmitterShape {
 public:
  // Keeps a copy of the list's count and pointer: the points themselves belong to the song
  // catalogue and outlive the firework, the record that named them may not.
  PointListShape(const PointList* points, const Matrix& orientation, float scale);
  void Sample(float offset[4], float velocity[4], float acceleration[4]) override;

  Matrix orientation;
  PointList points;  // the points are not owned
  float scale;
  int32_t nextIndex = 0;
};

class ScatterShape final : public EmitterShape {
 public:
  ScatterShape(float offsetScale, float speed);
  void Sample(float offset[4], float velocity[4], float acceleration[4]) override;

  float offsetScale;
  float speed;
};

}  // namespace game
