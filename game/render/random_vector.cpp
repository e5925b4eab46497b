/*
 * Supplies random vectors and axis rotations computed with the module's polynomial coefficients,
 * reading them from the module data on each call.
 */
#include "game/render/random_vector.h"

#include "game/flow/game_instance.h"
#include "game/module_data.h"

namespace game {

float PolynomialSin(float x) { return PolynomialSin(md::Data().kSinCoefficients, x); }

float PolynomialCos(float x) { return PolynomialCos(md::Data().kCosCoefficients, x); }

Vector4 NextRandomVector() {
  const auto& md = md::Data();
  const float s = md.kRandomAngleScale;
  const float c = md.kRandomAngleCentre;
  // The two draws stand in separate statements because their order decides which angle gets which
  // number; inside one expression that order would be unspecified.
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
  // Only the first lane of the angle is read.
  AxisRotationMatrix(out, PolynomialSin(angle.x), PolynomialCos(angle.x), axis);
}

}  // namespace game
