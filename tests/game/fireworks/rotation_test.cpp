/*
 * Compares the matrix built from three angles with a table of expected rows, and checks that whole
 * turns added to the angles change nothing beyond rounding.
 */
#include "game/fireworks/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace game {
namespace {

struct RotationCase {
  float pitch, yaw, roll;
  float rows[3][3];
};

TEST(MatrixFromPitchYawRollTest, MatchesTheRotationTable) {
  const float c = std::cos(0.5f);
  const float s = std::sin(0.5f);
  // Each single-angle row fixes one axis and its sign. The last row mixes three unequal angles and
  // so fixes their order: for row vectors roll applies first, then pitch, then yaw. There
  // rows[2][1] is -sin(0.3) = -0.2955, free of the other two.
  const RotationCase cases[] = {
      {0, 0, 0, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {0.5f, 0, 0, {{1, 0, 0}, {0, c, s}, {0, -s, c}}},
      {0, 0.5f, 0, {{c, 0, -s}, {0, 1, 0}, {s, 0, c}}},
      {0, 0, 0.5f, {{c, s, 0}, {-s, c, 0}, {0, 0, 1}}},
      {0.3f,
       0.7f,
       -0.4f,
       {{0.6303f, -0.3720f, -0.6814f}, {0.4732f, 0.8799f, -0.0427f}, {0.6154f, -0.2955f, 0.7307f}}},
  };
  for (const RotationCase& rc : cases) {
    Matrix m;
    MatrixFromPitchYawRoll(&m, rc.pitch, rc.yaw, rc.roll);
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(m.m[r][k], rc.rows[r][k], 1e-4f) << rc.pitch << " " << rc.yaw << " " << rc.roll;
      }
      EXPECT_EQ(m.m[r][3], 0.0f);
      EXPECT_EQ(m.m[3][r], 0.0f);
    }
    EXPECT_EQ(m.m[3][3], 1.0f);
  }
}

TEST(MatrixFromPitchYawRollTest, AFullTurnGivesTheSameMatrix) {
  const float turn = 2.0f * std::numbers::pi_v<float>;
  Matrix reduced;
  Matrix wrapped;
  MatrixFromPitchYawRoll(&reduced, 0.5f, -0.2f, 1.1f);
  MatrixFromPitchYawRoll(&wrapped, 0.5f + turn, -0.2f - turn, 1.1f + turn);
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(reduced.m[r][k], wrapped.m[r][k], 1e-5f);
  }
}

}  // namespace
}  // namespace game
