// game/fireworks/rotation.h: rotations from three angles, built through a unit quaternion as the
// vector unit does it, four lanes at a time. Stateless; any thread may call them.
#pragma once

#include "game/foundation/matrix.h"

namespace game {

// Sine and cosine of four angles, each first reduced into [-pi, pi].
void VectorSinCos(float sines[4], float cosines[4], const float angles[4]);
// The rotation Rz(roll) x Rx(pitch) x Ry(yaw) for row vectors: roll first, then pitch, then yaw.
void MatrixFromAngleVector(Matrix* out, const float angles[4]);
void MatrixFromPitchYawRoll(Matrix* out, float pitch, float yaw, float roll);

}  // namespace game
