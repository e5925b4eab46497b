// game/render/random_vector.h: the two vector routines that the spark mesh and the fireworks
// share: a random direction from the game's generator, and a rotation about an axis. Both use the
// game's short sine and cosine polynomials instead of the library's, which the game relies on
// for its exact values.
#pragma once

#include "game/foundation/matrix.h"

namespace game {

// x + a1 x^3 + a2 x^5 + a3 x^7 and b0 + b1 x^2 + b2 x^4 + b3 x^6 with the module's coefficients:
// close to sine and cosine within a quarter turn, further off toward a half.
float PolynomialSin(float x);
float PolynomialCos(float x);

// Two draws of g_randomSeed give the angles a = u1 s - c and b = u2 s - c (u as unsigned, so a
// and b lie in [-c, c)); with phi = T a, theta = T b and the fixed delta = T d the result is
// (sin theta cos phi, sin theta sin phi, sin delta cos theta, sin delta cos delta).
Vector4 NextRandomVector();

// The rotation by `angle` about the unit `axis` (its first three elements) for row vectors,
// translation zero. Every lane of `angle` holds the angle, already within one period.
void BuildAxisRotationMatrix(Matrix* out, const Vector4& angle, const Vector4& axis);

}  // namespace game
