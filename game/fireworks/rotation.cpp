/*
 * Builds rotation matrices by way of half-angle sines and cosines and a quaternion;
 * MatrixFromPitchYawRoll only packs its angles for MatrixFromAngleVector, which calls
 * VectorSinCos.
 */
#include "game/fireworks/rotation.h"

#include <cmath>

namespace game {

void VectorSinCos(float sines[4], float cosines[4], const float angles[4]) {
  constexpr float kTwoPi = 6.28318548f;
  constexpr float kInvTwoPi = 0.159154937f;
  for (int lane = 0; lane < 4; ++lane) {
    // Removes the nearest whole number of turns: 7 radians is about 1.11 turns, so one is taken
    // off and 0.717 remains.
    const float turns = std::nearbyint(angles[lane] * kInvTwoPi);
    const float reduced = angles[lane] - kTwoPi * turns;
    sines[lane] = std::sin(reduced);
    cosines[lane] = std::cos(reduced);
  }
}

void MatrixFromAngleVector(Matrix* out, const float angles[4]) {
  const float half[4] = {angles[0] * 0.5f, angles[1] * 0.5f, angles[2] * 0.5f, 0.0f};
  float s[4];
  float c[4];
  VectorSinCos(s, c, half);
  const float sP = s[0], cP = c[0], sY = s[1], cY = c[1], sR = s[2], cR = c[2];
  // Quaternion from the half angles. A roll of 90 degrees alone gives z = w = 0.707, so m[0][0]
  // becomes 0 and m[0][1] becomes 1: x turns to y.
  const float x = sP * cY * cR + cP * sY * sR;
  const float y = cP * sY * cR - sP * cY * sR;
  const float z = cP * cY * sR - sP * sY * cR;
  const float w = cP * cY * cR + sP * sY * sR;
  Matrix m;
  m.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  m.m[0][1] = 2.0f * (x * y + z * w);
  m.m[0][2] = 2.0f * (x * z - y * w);
  m.m[1][0] = 2.0f * (x * y - z * w);
  m.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  m.m[1][2] = 2.0f * (y * z + x * w);
  m.m[2][0] = 2.0f * (x * z + y * w);
  m.m[2][1] = 2.0f * (y * z - x * w);
  m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  m.m[3][3] = 1.0f;
  *out = m;
}

void MatrixFromPitchYawRoll(Matrix* out, float pitch, float yaw, float roll) {
  const float angles[4] = {pitch, yaw, roll, 0.0f};
  MatrixFromAngleVector(out, angles);
}

}  // namespace game
