/*
 * Moves and turns a camera by editing the rows of world, then derives view from it. Update adds
 * the shake on top through the same Pitch, Yaw and Roll calls, so its turns stay in world. The
 * shake angles come from one noise function read at three places.
 */
#include "game/foundation/camera.h"

#include <cmath>

#include "game/foundation/display_rate.h"
#include "game/foundation/float_convert.h"
#include "game/module_data.h"

namespace game {

void Camera::RebuildView() {
  Matrix inverse;
  // This inverse holds only while the axis rows are perpendicular and of unit length.
  MatrixInverseOrthonormal(&inverse, world);
  CopyMatrixAffine(&view, inverse);
}

void Camera::MoveLocal(const Vector3& d) {
  for (int c = 0; c < 3; ++c) {
    world.m[3][c] =
        ((world.m[0][c] * d.x + world.m[1][c] * d.y) + world.m[2][c] * d.z) + world.m[3][c];
  }
  RebuildView();
}

void Camera::Yaw(float angle) {
  Matrix rotation;
  MatrixRotationY(&rotation, angle);
  Matrix turned;
  for (int r = 0; r < 3; ++r) {
    Vector3 row;
    TransformDirection(&row, rotation, world.Row(r));
    turned.SetRow(r, row);
  }
  // Only the three axis rows are rotated; putting the old position back makes the camera turn on
  // the spot.
  turned.SetRow(3, Position());
  turned.m[3][3] = 1.0f;
  CopyMatrixAffine(&world, turned);
  RebuildView();
}

void Camera::TurnRows(float angle, int a, int b) {
  float s, c;
  SinCos(angle, &s, &c);
  for (int i = 0; i < 3; ++i) {
    const float ra = world.m[a][i];
    const float rb = world.m[b][i];
    world.m[a][i] = c * ra - s * rb;
    world.m[b][i] = s * ra + c * rb;
  }
  RebuildView();
}

void Camera::Pitch(float angle) { TurnRows(angle, 1, 2); }

void Camera::Roll(float angle) { TurnRows(angle, 1, 0); }

void Camera::LookAt(const Vector3& target) {
  const Vector3 position = Position();
  const Vector3 d{target.x - position.x, target.y - position.y, target.z - position.z};
  const float lengthSquared = (d.z * d.z + d.x * d.x) + d.y * d.y;
  // Written as a negation so that a NaN length is refused as well as zero.
  if (!(lengthSquared > 0.0f)) return;
  const float k = 1.0f / std::sqrt(lengthSquared);
  forward = Vector3{k * d.x, k * d.y, k * d.z};
  MatrixFromForwardUp(&world, forward, up);
  RebuildView();
}

uint32_t Camera::NoiseHash(int32_t k) {
  const uint32_t u = static_cast<uint32_t>(k);
  // Unsigned arithmetic makes the overflow wrap, which the hash relies on.
  const uint32_t n = (u << 13) ^ u;
  return (n * (n * n * 19379u + 819233u) - 881360749u) & 0x7FFFFFFFu;
}

float Camera::Oscillation(int32_t position) {
  const auto& md = md::Data();
  // The shift rounds down, so position -1 gives cell -1 with fraction 0xFFFF, and the noise stays
  // continuous across zero. 0x18000 gives cell 1, halfway.
  const int32_t i = position >> 16;
  const uint32_t fraction = static_cast<uint32_t>(position) & 0xFFFFu;
  const float t = md.kNoiseFractionScale * static_cast<float>(fraction);
  const float c = static_cast<float>(std::cos(static_cast<double>(md.kNoisePhaseScale * t)));
  // At fraction 0 the cosine is 1 and w is 0, so the result is exactly the value of cell i.
  const float w = md.kHalfFactor * (1.0f - c);
  auto value = [&](int32_t k) {
    return static_cast<float>(NoiseHash(k)) * md.kNoiseHashScale - 1.0f;
  };
  return value(i) * (1.0f - w) + value(i + 1) * w;
}

void Camera::Update() {
  const auto& md = md::Data();
  const float rate = DisplayRefreshRate();
  if (!(shakeTimer < 0.0f)) {
    if (shakeTimer < md.kShakeRampTime) {
      // e reaches 1 as the timer reaches 0, where the amplitude equals shakeStrength.
      const float e = 1.0f - md.kShakeRampRate * shakeTimer;
      shakeAmplitude = e * (e * shakeStrength);
    }
    shakeTimer = shakeTimer - 1.0f / rate;
  }
  const float noiseA = Oscillation(shakePosition);
  // The offsets lie about 35 and 86 cells further along, so the three angles do not move in step.
  // Unsigned addition wraps at the end of the range.
  const float noiseB =
      Oscillation(static_cast<int32_t>(static_cast<uint32_t>(shakePosition) + 0x234567u));
  const float noiseC =
      Oscillation(static_cast<int32_t>(static_cast<uint32_t>(shakePosition) + 0x566757u));

  const int32_t step = FloatToInt32Saturated(md.kShakeSpeedScale * (shakeSpeed / rate));
  shakePosition =
      static_cast<int32_t>(static_cast<uint32_t>(shakePosition) - static_cast<uint32_t>(step));

  // Scaling by fov makes the turns smaller when the view is narrower.
  const float a = shakeAmplitude * fov;
  Pitch(md.kShakeAngleScale * (a * (md.kShakeNoiseGain * noiseA)));
  Yaw(md.kShakeAngleScale * (a * (noiseB * md.kShakeNoiseGain)));
  Roll(md.kShakeAngleScale * (a * (noiseC * md.kShakeNoiseGain)));
  // Decays after the turns, so this frame still uses the full amplitude.
  shakeAmplitude = md.kShakeDecay * shakeAmplitude;
}

Matrix* MatrixFromForwardUp(Matrix* out, const Vector3& f, const Vector3& u) {
  // The directions must not be parallel, or this product is zero and has no direction. Forward
  // (0,0,1) with up (0,1,0) gives right (1,0,0).
  const Vector3 r{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
  const float k = 1.0f / std::sqrt((r.x * r.x + r.z * r.z) + r.y * r.y);
  const Vector3 right{k * r.x, k * r.y, k * r.z};
  const Vector3 upRow{f.y * right.z - f.z * right.y, f.z * right.x - f.x * right.z,
                      f.x * right.y - f.y * right.x};
  out->SetRow(0, right);
  out->SetRow(1, upRow);
  out->SetRow(2, f);
  return out;
}

}  // namespace game
