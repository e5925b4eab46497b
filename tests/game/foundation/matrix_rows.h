// Matrices for the maths tests written row by row, and their comparison element by element.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "game/foundation/matrix.h"

namespace game::testing {

inline Matrix Rows(std::initializer_list<std::initializer_list<float>> rows) {
  Matrix m;
  int r = 0;
  for (const auto& row : rows) {
    int c = 0;
    for (float v : row) m.m[r][c++] = v;
    ++r;
  }
  return m;
}

inline void ExpectNear(const Matrix& actual, const Matrix& expected, float tolerance = 1e-6f) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "element " << r << "," << c;
    }
  }
}

}  // namespace game::testing
