// game/foundation/camera.h: the game's view object: a basis with a position, the matching
// view matrix, the projection parameters and a procedural shake driven by value noise.
// Every operation that changes `world` rebuilds `view` as its rigid inverse.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

class Camera {
 public:
  float fov = 0.0f;
  float aspect = 0.0f;
  Vector3 forward;
  Vector3 up;
  Matrix world;               // camera to world: rows right, up, forward, position
  Matrix view;                // world to camera
  int32_t shakePosition = 0;  // along the shake noise, 16.16 fixed point
  float shakeSpeed = 0.0f;
  float shakeAmplitude = 0.0f;
  float shakeStrength = 0.0f;
  float shakeTimer = 0.0f;  // seconds; counts down while not negative

  Vector3 Position() const { return world.Row(3); }

  void MoveLocal(const Vector3& delta);
  void Yaw(float angle);    // about the world Y axis
  void Pitch(float angle);  // about the camera's own X axis
  void Roll(float angle);   // about the camera's own Z axis
  // Aims at target, keeping the position. A target at the position itself has no
  // direction; the camera is then left as it was.
  void LookAt(const Vector3& target);
  // One shake step of one frame (1 / DisplayRefreshRate() seconds).
  void Update();
  void UpdateDefault() { Update(); }

  // One-dimensional value noise with cosine interpolation at a 16.16 position.
  static float Oscillation(int32_t position);
  // The noise lattice hash (31 bits).
  static uint32_t NoiseHash(int32_t k);

 private:
  // Row a becomes c*a - s*b and row b becomes s*a + c*b (x, y, z of the old rows).
  void TurnRows(float angle, int a, int b);
  void RebuildView();
};

// Writes the basis rows of out from a forward and an up direction: row 2 = forward, row 0 =
// the normalised up x forward, row 1 = forward x row 0 (not normalised). Row 3 and the w
// column keep their values.
Matrix* MatrixFromForwardUp(Matrix* out, const Vector3& forward, const Vector3& up);

}  // namespace game
