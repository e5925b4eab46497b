#include "game/render/random_vector.h"

#include "game/flow/game_instance.h"
#include "game/module_data.h"

namespace game {

float PolynomialSin(float x) {
  const auto& a = md::Data().kSinCoefficients;
  const float x2 = x * x;
  const float x3 = x2 * x;
  const float x5 = x3 * x2;
  const float x7 = x5 * x2;
  return x + a[1] * x3 + a[2] * x5 + a[3] * x7;
}

float PolynomialCos(float x) {
  const auto& b = md::Data().kCosCoefficients;
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float x6 = x4 * x2;
  return b[0] + b[1] * x2 + b[2] * x4 + b[3] * x6;
}

Vector4 NextRandomVector() {
  const auto& md = md::Data();
  const float s = md.kRandomAngleScale;
  const float c = md.kRandomAngleCentre;
  const float a = static_cast<float>(StepRandomSeed()) * s - c;
  const float b = static_cast<float>(StepRandomSeed()) * s - c;
  const float t = md.kAngleScales[1];
  const float phi = t * a;
  const float theta = t * b;
  const float delta = t * md.kRandomAngleFixed;
  const float sinTheta = PolynomialSin(theta);
  const float sinDelta = PolynomialSin(delta);
  return {sinTheta * PolynomialCos(phi), PolynomialSin(phi) * sinTheta,
          sinDelta * PolynomialCos(theta), sinDelta * PolynomialCos(delta)};
}

void BuildAxisRotationMatrix(Matrix* out, const Vector4& angle, const Vector4& axis) {
  const float s = PolynomialSin(angle.x);
  const float c = PolynomialCos(angle.x);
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
