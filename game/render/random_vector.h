// game/render/random_vector.h: the two vector routines that the spark mesh and the fireworks
// share: a random direction from the game's generator, and a rotation about an axis. Both use the
// game's short sine and cosine polynomials instead of the library's, which the game relies on
// for its exact values.
#pragma once

#include <array>

#include "game/foundation/matrix.h"

namespace game {

// x + a1 x^3 + a2 x^5 + a3 x^7 and b0 + b1 x^2 + b2 x^4 + b3 x^6 with the module's coefficients:
// close to sine and cosine within a quarter turn, further off toward a half.
float PolynomialSin(float x);
float PolynomialCos(float x);
// The same with the coefficients given, for loops that read them once.
inline float PolynomialSin(const std::array<float, 4>& a, float x) {
  const float x2 = x * x;
  const float x3 = x2 * x;
  const float x5 = x3 * x2;
  const float x7 = x5 * x2;
  return x + a[1] * x3 + a[2] * x5 + a[3] * x7;
}
inline float PolynomialCos(const std::array<float, 4>& b, float x) {
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float x6 = x4 * x2;
  return b[0] + b[1] * x2 + b[2] * x4 + b[3] * x6;
}

// Two draws of g_randomSeed give the angles a = u1 s - c and b = u2 s - c (u as unsigned, so a
// and b lie in [-c, c)); with phi = T a, theta = T b and the fixed delta = T d the result is
// (sin theta cos phi, sin theta sin phi, sin delta cos theta, sin delta cos delta).
Vector4 NextRandomVector();

// The rotation by `angle` about the unit `axis` (its first three elements) for row vectors,
// translation zero. Every lane of `angle` holds the angle, already within one period.
void BuildAxisRotationMatrix(Matrix* out, const Vector4& angle, const Vector4& axis);
// The same rotation from the angle's sine s and cosine c.
inline void AxisRotationMatrix(Matrix* out, float s, float c, const Vector4& axis) {
  const float k = 1.0f - c;
  const float x = axis.x;
  const float y = axis.y;
  const float z = axis.z;
  const float rows[4][4] = {{c + k * x * x, k * x * y + s * z, k * x * z - s * y, 0.0f},
                            {k * x * y - s * z, c + k * y * y, k * y * z + s * x, 0.0f},
                            {k * x * z + s * y, k * y * z - s * x, c + k * z * z, 0.0f},
                            {0.0f, 0.0f, 0.0f, 1.0f}};
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) out->m[r][col] = rows[r][col];
  }
}

}  // namespace game
