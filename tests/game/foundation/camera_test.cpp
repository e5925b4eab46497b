/*
 * Checks a camera that keeps a world matrix, its inverse view matrix and a forward vector, and
 * that can shake by smooth noise. Aiming, moving and turning are checked first, mostly by
 * multiplying view and world and expecting the identity. The shake tests then follow Update, which
 * advances a noise position, counts a timer down, shapes an amplitude and turns the camera by it.
 * Expected values are computed from the same module constants the camera uses, so SetUp has to
 * load those and fix the refresh rate before a test runs.
 */
#include "game/foundation/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "game/foundation/display_rate.h"
#include "game/module_data.h"

namespace game {
namespace {

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    // The shake advances by one frame per Update, so the expected steps depend on this rate.
    DisplayRefreshRate() = 60.0f;
  }

  // As the game's default camera: identity matrices, looking down +Z with +Y up.
  static Camera DefaultCamera() {
    Camera camera;
    camera.fov = 1.0f;
    camera.aspect = 16.0f / 9.0f;
    camera.forward = {0, 0, 1};
    camera.up = {0, 1, 0};
    camera.world = Matrix::Identity();
    camera.view = Matrix::Identity();
    return camera;
  }

  // Maps the hash of lattice point k to the noise value there. Oscillation is compared with this
  // exactly, so the order of the float operations matters.
  static float NoiseValue(int32_t k) {
    return static_cast<float>(Camera::NoiseHash(k)) * md::Data().kNoiseHashScale - 1.0f;
  }
};

// Looks at the rotation part only; the position row and the w column are ignored.
void ExpectIdentity3x3(const Matrix& m, float tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, tolerance);
  }
}

TEST_F(CameraTest, NoiseHashValues) {
  // With k = 0 the product is 0, and -881360749 wraps to 3413606547. Clearing the top bit leaves
  // 1266122899.
  EXPECT_EQ(Camera::NoiseHash(0), 1266122899u);
  // k = 1: n = 8193; 8193 * (8193^2 * 19379 + 819233) - 881360749, wrapped and masked.
  const uint32_t n = 8193u;
  EXPECT_EQ(Camera::NoiseHash(1), (n * (n * n * 19379u + 819233u) - 881360749u) & 0x7FFFFFFFu);
  // The mask keeps the result within 31 bits for negative input too.
  EXPECT_LE(Camera::NoiseHash(-1), 0x7FFFFFFFu);
}

TEST_F(CameraTest, OscillationAtLatticePointsIsTheLatticeValue) {
  // The upper 16 bits of the position select the lattice point and the lower 16 are the fraction
  // between two points. -32768 and 32767 are the ends of the index range. The shift is done
  // unsigned so that negative indices keep their bit pattern.
  for (int32_t k : {0, 1, -1, 77, -32768, 32767}) {
    EXPECT_EQ(Camera::Oscillation(static_cast<int32_t>(static_cast<uint32_t>(k) << 16)),
              NoiseValue(k))
        << k;
  }
  // Halfway between two lattice points the cosine weight is one half, whatever the scales.
  const auto& md = md::Data();
  const float t = md.kNoiseFractionScale * 32768.0f;
  const float w =
      md.kHalfFactor * (1.0f - static_cast<float>(std::cos(double{md.kNoisePhaseScale * t})));
  // 0x58000 is lattice point 5 with fraction 0x8000, so the result blends the values of points 5
  // and 6.
  EXPECT_EQ(Camera::Oscillation(0x50000 + 0x8000), NoiseValue(5) * (1.0f - w) + NoiseValue(6) * w);
}

TEST_F(CameraTest, LookAtKeepsPositionAndWColumnAndInvertsView) {
  Camera camera = DefaultCamera();
  camera.world.SetRow(3, {1, 2, 3});
  camera.world.m[0][3] = 0.25f;  // the w column is not touched by the look-at
  // The target is (3, 4, 12) away from the position, a vector of length 13, which gives the
  // thirteenths expected below.
  camera.LookAt({4, 6, 15});
  EXPECT_EQ(camera.Position(), (Vector3{1, 2, 3}));
  EXPECT_EQ(camera.world.m[0][3], 0.25f);
  EXPECT_EQ(camera.world.Row(2), camera.forward);
  EXPECT_NEAR(camera.forward.x, 3.0f / 13.0f, 1e-6f);
  EXPECT_NEAR(camera.forward.y, 4.0f / 13.0f, 1e-6f);
  EXPECT_NEAR(camera.forward.z, 12.0f / 13.0f, 1e-6f);
  ExpectIdentity3x3(MatrixMultiply(camera.view, camera.world), 1e-6f);

  // Right stays horizontal (up is world Y), and moving forward one unit steps along forward.
  EXPECT_NEAR(camera.world.m[0][1], 0.0f, 1e-7f);
  camera.MoveLocal({0, 0, 1});
  const Vector3 moved = camera.Position();
  EXPECT_NEAR(moved.x, 1 + camera.forward.x, 1e-6f);
  EXPECT_NEAR(moved.y, 2 + camera.forward.y, 1e-6f);
  EXPECT_NEAR(moved.z, 3 + camera.forward.z, 1e-6f);
  Vector3 local;
  // The camera's own position must map to the origin of view space. This covers the translation
  // part of the view matrix, which the 3x3 check leaves out, and shows that MoveLocal updates the
  // view as well.
  TransformPoint(&local, camera.view, moved);
  EXPECT_NEAR(local.x * local.x + local.y * local.y + local.z * local.z, 0.0f, 1e-10f);
}

// The direction to the target has zero length here and cannot be normalized, so LookAt must leave
// both the matrix and forward alone.
TEST_F(CameraTest, LookAtItsOwnPositionLeavesCameraAsItWas) {
  Camera camera = DefaultCamera();
  camera.world.SetRow(3, {1, 2, 3});
  const Camera before = camera;
  camera.LookAt({1, 2, 3});
  EXPECT_EQ(camera.world, before.world);
  EXPECT_EQ(camera.forward, before.forward);
}

TEST_F(CameraTest, TurnsRotateTheBasisAndKeepPosition) {
  const float quarter = std::numbers::pi_v<float> / 2;
  const struct {
    const char* name;
    void (Camera::*turn)(float);
    // Rows of the world matrix are 0 right, 1 up, 2 forward and 3 position.
    int row;
    Vector3 expected;  // the row of an identity camera after a quarter turn
  } cases[] = {
      {"yaw turns right toward -Z", &Camera::Yaw, 0, {0, 0, -1}},
      {"pitch turns up toward -forward", &Camera::Pitch, 1, {0, 0, -1}},
      {"pitch turns forward toward up", &Camera::Pitch, 2, {0, 1, 0}},
      {"roll turns up toward -right", &Camera::Roll, 1, {-1, 0, 0}},
      {"roll turns right toward up", &Camera::Roll, 0, {0, 1, 0}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Camera camera = DefaultCamera();
    // A position away from the origin shows that the turn is about the camera itself and not about
    // the world origin.
    camera.world.SetRow(3, {7, 8, 9});
    (camera.*tc.turn)(quarter);
    const Vector3 row = camera.world.Row(tc.row);
    EXPECT_NEAR(row.x, tc.expected.x, 1e-6f);
    EXPECT_NEAR(row.y, tc.expected.y, 1e-6f);
    EXPECT_NEAR(row.z, tc.expected.z, 1e-6f);
    EXPECT_EQ(camera.Position(), (Vector3{7, 8, 9}));
    EXPECT_EQ(camera.forward, (Vector3{0, 0, 1}));  // only LookAt writes forward
    ExpectIdentity3x3(MatrixMultiply(camera.view, camera.world), 1e-6f);
  }
}

TEST_F(CameraTest, QuietUpdateLeavesWorldAndAdvancesNoise) {
  Camera camera = DefaultCamera();
  camera.shakeTimer = -1.0f;
  camera.shakeSpeed = 3.0f;
  camera.shakePosition = 1000;
  const Matrix before = camera.world;
  camera.Update();
  EXPECT_EQ(camera.world, before);
  // The step is truncated toward zero and then subtracted, so a positive speed moves the position
  // down.
  const int32_t step =
      static_cast<int32_t>(md::Data().kShakeSpeedScale * (3.0f / DisplayRefreshRate()));
  EXPECT_EQ(camera.shakePosition, 1000 - step);
  // A timer that is already negative is not counted down any further.
  EXPECT_EQ(camera.shakeTimer, -1.0f);
}

// A step too large for 32 bits is clamped to the nearest limit, and NaN counts as 0x80000000. The
// subtraction then wraps: 5 - 0x7FFFFFFF gives -2147483642, and -5 - 0x80000000 gives 2147483643.
// A plain cast of such floats would be undefined in C++.
TEST_F(CameraTest, NoiseStepSaturatesAndWraps) {
  const struct {
    float speed;
    int32_t start, expected;
  } cases[] = {
      {1e30f, 5, static_cast<int32_t>(5u - 0x7FFFFFFFu)},
      {std::numeric_limits<float>::quiet_NaN(), 5, static_cast<int32_t>(5u - 0x80000000u)},
      {-1e30f, -5, static_cast<int32_t>(static_cast<uint32_t>(-5) - 0x80000000u)},
  };
  for (const auto& tc : cases) {
    Camera camera = DefaultCamera();
    camera.shakeTimer = -1.0f;
    camera.shakeSpeed = tc.speed;
    camera.shakePosition = tc.start;
    camera.Update();
    EXPECT_EQ(camera.shakePosition, tc.expected) << tc.speed;
  }
}

TEST_F(CameraTest, ShakeRampsUpToStrengthThenDecays) {
  const auto& md = md::Data();
  Camera camera = DefaultCamera();
  camera.shakeStrength = 0.8f;
  camera.shakeTimer = md.kShakeRampTime * 2;  // above the ramp: the amplitude waits
  camera.shakeAmplitude = 0.0f;
  const float frame = 1.0f / DisplayRefreshRate();

  float previous = 0.0f;
  int frames = 0;
  while (camera.shakeTimer >= 0.0f) {
    // Update works out the amplitude from the timer before counting it down, so the old value is
    // kept for the checks.
    const float timer = camera.shakeTimer;
    camera.Update();
    ++frames;
    if (timer < md.kShakeRampTime) {
      const float e = 1.0f - md.kShakeRampRate * timer;
      // The ramp is quadratic: e grows toward 1 as the timer nears 0, and the amplitude toward
      // strength 0.8 times the decay. The decay is applied in the same update that sets the
      // amplitude.
      EXPECT_EQ(camera.shakeAmplitude, md.kShakeDecay * (e * (e * 0.8f)));
      EXPECT_GE(camera.shakeAmplitude, previous);
    }
    EXPECT_EQ(camera.shakeTimer, timer - frame);
    previous = camera.shakeAmplitude;
    // Stops the loop if the timer ever fails to run down.
    ASSERT_LT(frames, 1000);
  }
  // Once the timer is negative the amplitude only decays, one factor per update.
  for (int i = 0; i < 5; ++i) {
    const float a = camera.shakeAmplitude;
    camera.Update();
    EXPECT_EQ(camera.shakeAmplitude, md.kShakeDecay * a);
    EXPECT_LT(camera.shakeAmplitude, a);
  }
}

TEST_F(CameraTest, ShakeTurnsTheCameraAndKeepsViewInverse) {
  Camera camera = DefaultCamera();
  camera.shakeAmplitude = 1.0f;
  // The timer has run out, but an amplitude that is still left goes on turning the camera.
  camera.shakeTimer = -1.0f;
  camera.shakePosition = 0x12345;
  camera.world.SetRow(3, {1, 1, 1});
  camera.Update();
  EXPECT_NE(camera.world, Matrix::Identity());
  EXPECT_EQ(camera.Position(), (Vector3{1, 1, 1}));
  ExpectIdentity3x3(MatrixMultiply(camera.view, camera.world), 1e-6f);
}

// The shake turns pitch, yaw and roll, in that order, each by the noise at its own phase along
// the shake position: 0, 0x234567 and 0x566757 on.
TEST_F(CameraTest, EachShakeTurnFollowsItsOwnNoiseChannel) {
  const auto& md = md::Data();
  constexpr int32_t kPosition = 0x12345;
  auto angle = [&](uint32_t offset) {
    // Adding the unsigned offset makes the sum unsigned, so it wraps instead of overflowing.
    const float noise = Camera::Oscillation(static_cast<int32_t>(kPosition + offset));
    return md.kShakeAngleScale * (md.kShakeNoiseGain * noise);
  };
  // Three clearly different turns, so a channel read at another's phase shows.
  ASSERT_GT(std::fabs(angle(0) - angle(0x234567u)), 1e-3f);
  ASSERT_GT(std::fabs(angle(0x234567u) - angle(0x566757u)), 1e-3f);
  ASSERT_GT(std::fabs(angle(0) - angle(0x566757u)), 1e-3f);

  Camera camera = DefaultCamera();
  camera.shakeAmplitude = 1.0f;  // with the field of view 1.0, the turns' factor is 1.0
  camera.shakeTimer = -1.0f;
  camera.shakePosition = kPosition;
  // Copied before Update, so both cameras start from the same state and differ only in how the
  // turns are made.
  Camera expected = camera;
  camera.Update();
  // Each turn acts on the basis the previous one left, so another order would give another matrix.
  expected.Pitch(angle(0));
  expected.Yaw(angle(0x234567u));
  expected.Roll(angle(0x566757u));
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(camera.world.m[r][c], expected.world.m[r][c], 1e-6f) << r << "," << c;
    }
  }
}

TEST_F(CameraTest, MatrixFromForwardUpWritesBasisOnly) {
  Matrix out;
  // The 9s mark what the function leaves alone: the position row and the w column must still hold
  // them afterwards.
  for (auto& row : out.m) {
    for (float& v : row) v = 9.0f;
  }
  // The up vector has length 2, yet row 1 must come out with unit length.
  EXPECT_EQ(MatrixFromForwardUp(&out, {0, 0, 1}, {0, 2, 0}), &out);
  EXPECT_EQ(out.Row(0), (Vector3{1, 0, 0}));
  EXPECT_EQ(out.Row(1), (Vector3{0, 1, 0}));
  EXPECT_EQ(out.Row(2), (Vector3{0, 0, 1}));
  EXPECT_EQ(out.Row(3), (Vector3{9, 9, 9}));
  EXPECT_EQ(out.m[0][3], 9.0f);
}

}  // namespace
}  // namespace game
