/*
 * Checks the matrix, vector, random and angle routines against hand-worked values or a second way
 * of reaching the same result. Vectors are rows multiplied from the left, so rows 0 to 2 of a
 * matrix say where the x, y and z axes go, row 3 holds the translation and column 3 is the w
 * column. The fixture loads the synthetic module data before each test, and the random-vector test
 * reads its constants back from there. Many results are compared exactly, so reordering float
 * operations can fail a test even when the maths still holds.
 */
#include "game/foundation/matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "game/foundation/crt.h"
#include "game/foundation/float_convert.h"
#include "game/module_data.h"
#include "tests/game/foundation/matrix_rows.h"

namespace game {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

using testing::ExpectNear;
using testing::Rows;

// Sits beside the matrix version brought in by the using-declaration above; the argument types
// choose between the two.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class MatrixTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }
};

struct RotationCase {
  const char* name;
  void (*rotate)(Matrix*, float);
  Vector3 point;              // turned by a quarter turn ...
  Vector3 expected;           // ... lands here
  int minusRow, minusColumn;  // where -sin sits
};

TEST_F(MatrixTest, RotationsMatchTheirTables) {
  // With row vectors the image of the x axis is row 0. For Z that row is (cos, -sin, 0), which a
  // quarter turn makes (0, -1, 0): the expected point, and the reason -sin sits at row 0, column
  // 1.
  const RotationCase cases[] = {
      {"X", MatrixRotationX, {0, 1, 0}, {0, 0, -1}, 1, 2},
      {"Y", MatrixRotationY, {1, 0, 0}, {0, 0, -1}, 0, 2},
      {"Z", MatrixRotationZ, {1, 0, 0}, {0, -1, 0}, 0, 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Matrix m;
    tc.rotate(&m, 0.0f);
    EXPECT_EQ(m, Matrix::Identity());

    Vector3 turned;
    tc.rotate(&m, kPi / 2);
    // The float nearest pi/2 is not exactly a quarter turn, so its cosine is a tiny non-zero
    // number and the point needs a tolerance.
    TransformPoint(&turned, m, tc.point);
    ExpectNear(turned, tc.expected);

    // The exact elements: the double-precision sine and cosine rounded to float, -s the
    // negation of the rounded sine, placed as the table says.
    const float angle = 0.5f;
    const float s = static_cast<float>(std::sin(double{angle}));
    const float c = static_cast<float>(std::cos(double{angle}));
    tc.rotate(&m, angle);
    // The two sines sit at mirrored places and the cosines on the diagonal of the same two axes.
    // Exchanging the sines would turn the other way, which the zero angle above could not show.
    EXPECT_EQ(m.m[tc.minusRow][tc.minusColumn], -s);
    EXPECT_EQ(m.m[tc.minusColumn][tc.minusRow], s);
    EXPECT_EQ(m.m[tc.minusRow][tc.minusRow], c);
    EXPECT_EQ(m.m[tc.minusColumn][tc.minusColumn], c);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[3][0] + m.m[3][1] + m.m[3][2] + m.m[0][3] + m.m[1][3] + m.m[2][3], 0.0f);
  }
}

TEST_F(MatrixTest, TranslateLocalMovesAlongOwnAxesAndSetsWColumn) {
  // Basis: x -> (0, 2, 0), y -> (-1, 0, 0), z -> (0, 0, 3); at (10, 20, 30); junk in w.
  const Matrix m = Rows({{0, 2, 0, 7}, {-1, 0, 0, 7}, {0, 0, 3, 7}, {10, 20, 30, 7}});
  Matrix out;
  // The offset is taken along the matrix's own axes: 1*(0,2,0) + 2*(-1,0,0) + 3*(0,0,3) =
  // (-2,2,9), added to (10,20,30) gives (8,22,39). The junk 7s in the w column must come out as 0,
  // 0, 0, 1.
  MatrixTranslateLocal(&out, m, {1, 2, 3});
  ExpectNear(out, Rows({{0, 2, 0, 0}, {-1, 0, 0, 0}, {0, 0, 3, 0}, {8, 22, 39, 1}}));

  // The same offset (-2,2,9) is subtracted here, giving (12,18,21).
  MatrixTranslateLocalNegated(&out, m, {1, 2, 3});
  ExpectNear(out, Rows({{0, 2, 0, 0}, {-1, 0, 0, 0}, {0, 0, 3, 0}, {12, 18, 21, 1}}));

  Matrix inPlace = m;
  // Unlike the two calls above, the in-place form changes only the translation and leaves the w
  // column as it was, so the 7s stay.
  MatrixTranslateLocalInPlace(&inPlace, {1, 2, 3});
  ExpectNear(inPlace, Rows({{0, 2, 0, 7}, {-1, 0, 0, 7}, {0, 0, 3, 7}, {8, 22, 39, 7}}));
}

TEST_F(MatrixTest, CopyMatrixAffineKeepsTargetWColumn) {
  // Each target row has its own w value and the source has 9 in all four, so a copied or misplaced
  // w element shows up.
  Matrix dst = Rows({{0, 0, 0, 5}, {0, 0, 0, 6}, {0, 0, 0, 7}, {0, 0, 0, 8}});
  const Matrix src = Rows({{1, 2, 3, 9}, {4, 5, 6, 9}, {7, 8, 9, 9}, {10, 11, 12, 9}});
  CopyMatrixAffine(&dst, src);
  EXPECT_EQ(dst, Rows({{1, 2, 3, 5}, {4, 5, 6, 6}, {7, 8, 9, 7}, {10, 11, 12, 8}}));
}

TEST_F(MatrixTest, MultiplyAffineAppliesSecondArgumentFirst) {
  Matrix translate = Matrix::Identity();
  translate.SetRow(3, {1, 0, 0});
  Matrix rotate;
  MatrixRotationZ(&rotate, kPi / 2);
  Matrix out;
  // The order matters: moving first would take (1,0,0) to (2,0,0) and then turn it to (0,-2,0).
  MatrixMultiplyAffine(&out, translate, rotate);
  Vector3 p;
  TransformPoint(&p, out, {1, 0, 0});
  ExpectNear(p, {1, -1, 0});  // rotated to (0, -1, 0), then moved by (1, 0, 0)

  Matrix inPlace = translate;
  // A marker in the w column, which the in-place product must leave alone.
  inPlace.m[0][3] = 4.0f;
  MatrixMultiplyAffineInPlace(&inPlace, rotate);
  EXPECT_EQ(inPlace.m[0][3], 4.0f);
  TransformPoint(&p, inPlace, {1, 0, 0});
  ExpectNear(p, {1, -1, 0});
}

// Callers may pass the same object as input and output. Each routine runs once with a separate
// output and once in place, and both must agree exactly; a routine that wrote elements before it
// had read all it needs would differ.
TEST_F(MatrixTest, RoutinesAcceptTheirOutputAsInput) {
  Matrix rotate;
  MatrixRotationY(&rotate, 0.7f);
  Matrix m;
  MatrixRotationX(&m, 0.3f);
  m.SetRow(3, {1, 2, 3});
  const Vector3 v{0.5f, -2, 4};

  using MatrixOp = void (*)(Matrix*, const Matrix&, const Vector3&);
  for (MatrixOp op : {MatrixOp{MatrixTranslateLocal}, MatrixOp{MatrixTranslateLocalNegated}}) {
    Matrix separate, same = m;
    op(&separate, m, v);
    op(&same, same, v);
    EXPECT_EQ(same, separate);
  }
  {
    Matrix separate, same = m;
    MatrixInverseOrthonormal(&separate, m);
    MatrixInverseOrthonormal(&same, same);
    EXPECT_EQ(same, separate);
  }
  {
    // The product has two inputs, so the output is made to share storage with each of them in
    // turn.
    Matrix separate, sameA = m, sameB = rotate;
    MatrixMultiplyAffine(&separate, m, rotate);
    MatrixMultiplyAffine(&sameA, sameA, rotate);
    MatrixMultiplyAffine(&sameB, m, sameB);
    EXPECT_EQ(sameA, separate);
    EXPECT_EQ(sameB, separate);
  }
  using VectorOp = void (*)(Vector3*, const Matrix&, const Vector3&);
  for (VectorOp op : {VectorOp{TransformPoint}, VectorOp{TransformDirection}}) {
    Vector3 separate, same = v;
    op(&separate, m, v);
    op(&same, m, same);
    EXPECT_EQ(same, separate);
  }
}

TEST_F(MatrixTest, TransformDirectionIgnoresTranslation) {
  Matrix m = Matrix::Identity();
  m.SetRow(3, {5, 6, 7});
  Vector3 d;
  TransformDirection(&d, m, {1, 2, 3});
  EXPECT_EQ(d, (Vector3{1, 2, 3}));
  // The same input as a point picks up row 3: (1,2,3) + (5,6,7) = (6,8,10). As a direction it came
  // back unchanged.
  TransformPoint(&d, m, {1, 2, 3});
  EXPECT_EQ(d, (Vector3{6, 8, 10}));
}

TEST_F(MatrixTest, InverseOrthonormalInvertsRigidMatricesOnly) {
  Matrix rigid;
  MatrixRotationY(&rigid, 1.1f);
  rigid.SetRow(3, {3, -4, 5});
  rigid.m[0][3] = 9.0f;  // ignored: the result's w column is written
  Matrix inverse;
  MatrixInverseOrthonormal(&inverse, rigid);
  EXPECT_EQ(inverse.m[0][3], 0.0f);
  EXPECT_EQ(inverse.m[3][3], 1.0f);
  Vector3 there, back;
  TransformPoint(&there, rigid, {1, 2, 3});
  // Carrying a point there and back tests the rotation and translation parts together, without
  // writing out the inverse's elements. The tolerance is wider because two transforms add up their
  // rounding.
  TransformPoint(&back, inverse, there);
  ExpectNear(back, {1, 2, 3}, 1e-5f);

  Matrix scaled = Matrix::Identity();
  scaled.m[0][0] = 2.0f;
  MatrixInverseOrthonormal(&inverse, scaled);
  EXPECT_EQ(inverse.m[0][0], 2.0f);  // only transposed, so not the inverse (0.5)
}

TEST_F(MatrixTest, InverseOfTranslationAndDeterminantLanes) {
  Matrix t = Matrix::Identity();
  t.SetRow(3, {5, 6, 7});
  Matrix out;
  // Starts at a value the result cannot have, so all four lanes must be written by the call. The
  // determinant of a pure translation is 1.
  Vector4 det{-1, -1, -1, -1};
  MatrixInverse(&out, &det, t);
  Matrix expected = Matrix::Identity();
  expected.SetRow(3, {-5, -6, -7});
  EXPECT_EQ(out, expected);
  EXPECT_EQ(det, (Vector4{1, 1, 1, 1}));

  MatrixInverse(&out, nullptr, t);  // no determinant output asked for
  EXPECT_EQ(out, expected);
}

TEST_F(MatrixTest, InverseOfGeneralMatrix) {
  // Hand-computed: scale (2, 4, 8), then a shear of y by x, then a move.
  const Matrix m = Rows({{2, 2, 0, 0}, {0, 4, 0, 0}, {0, 0, 8, 0}, {1, 2, 3, 1}});
  const Matrix expected = Rows(
      {{0.5f, -0.25f, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.125f, 0}, {-0.5f, -0.25f, -0.375f, 1}});
  Matrix out;
  Vector4 det;
  MatrixInverse(&out, &det, m);
  ExpectNear(out, expected);
  EXPECT_EQ(det.x, 64.0f);
  EXPECT_EQ(det.w, 64.0f);

  // A projective matrix (w column in use) round-trips too.
  const Matrix p = Rows({{1, 0, 0, 0.5f}, {0, 2, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}});
  MatrixInverse(&out, nullptr, p);
  ExpectNear(MatrixMultiply(p, out), Matrix::Identity(), 1e-6f);
}

TEST_F(MatrixTest, SingularInverseGivesInfinitiesAndZeroDeterminant) {
  Matrix singular = Matrix::Identity();
  singular.m[1][1] = 0.0f;
  Matrix out;
  Vector4 det{9, 9, 9, 9};
  // A zero determinant is not refused: the output is still written, and callers have to look at
  // the determinant to notice. Dividing non-zero numbers by zero gives infinities and zero by zero
  // gives NaN, so both kinds are expected.
  MatrixInverse(&out, &det, singular);
  EXPECT_EQ(det, (Vector4{0, 0, 0, 0}));
  bool sawInfinity = false, sawNaN = false;
  for (const auto& row : out.m) {
    for (float v : row) {
      sawInfinity |= std::isinf(v);
      sawNaN |= std::isnan(v);
    }
  }
  EXPECT_TRUE(sawInfinity);
  EXPECT_TRUE(sawNaN);
}

TEST_F(MatrixTest, RandomUnitVectorIsUnitAndDrawsThreePerAttempt) {
  const auto& md = md::Data();
  for (unsigned seed : {1u, 7u, 12345u, 0xDEADBEEFu}) {
    SCOPED_TRACE(seed);
    // Replay the draw on a copy of the sequence to know how many attempts it takes.
    CrtSeed(seed);
    int attempts = 0;
    for (;;) {
      ++attempts;
      float v[3];
      for (float& c : v) {
        // The draw is mapped to a coordinate from -1 upwards with a single rounding. The replay
        // has to round in the same way, or a point close to the sphere could be accepted on one
        // side and rejected on the other.
        c = std::fma(static_cast<float>(CrtRand()) * md.kRandScale, md.kRandSpan, -1.0f);
      }
      // Points outside the unit sphere are thrown away and all three coordinates drawn again, so
      // the number of draws depends on the seed.
      if ((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2] <= 1.0f) break;
    }
    // The number after the accepted attempt marks the place in the sequence. If RandomUnitVector3
    // took one draw more or fewer, the comparison below would see another number.
    const int next = CrtRand();

    CrtSeed(seed);
    Vector3 out;
    RandomUnitVector3(&out);
    EXPECT_NEAR(std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z), 1.0f, 1e-6f);
    EXPECT_EQ(CrtRand(), next) << "after " << attempts << " attempts";
  }
}

TEST_F(MatrixTest, FloatToIntegerSaturates) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {
      {0.0f, 0},
      {1.9f, 1},
      {-1.9f, -1},
      {2147483520.0f, 2147483520},
      {3e9f, 0x7FFFFFFF},
      {std::numeric_limits<float>::infinity(), 0x7FFFFFFF},
      {-3e9f, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<int32_t>::min()},
  };
  // Fractions are cut off towards zero, so -1.9 gives -1. 2147483520 is the largest float below
  // 2^31 and still converts exactly; larger values stop at the int32 maximum, while NaN goes to
  // the minimum.
  for (const auto& tc : cases) EXPECT_EQ(FloatToInt32Saturated(tc.in), tc.out) << tc.in;
}

// SinCosMany against SinCos, bit for bit: the floats nearest every multiple of pi/2 up to 10^5
// (where the reduced angle is smallest), both ends of the polynomial's range and either side of
// them, zeros, subnormals, infinities, NaN, and a spread of ordinary angles; counts that leave
// a tail.
TEST_F(MatrixTest, SinCosManyGivesSinCosBitForBit) {
  std::vector<float> angles = {0.0f,
                               -0.0f,
                               0x1p-149f,
                               -0x1p-149f,
                               0x1p-21f,
                               0x1p-20f,
                               std::nextafter(0x1p-20f, 0.0f),
                               std::nextafter(0x1p-20f, 1.0f),
                               1.0e5f,
                               std::nextafter(1.0e5f, 0.0f),
                               std::nextafter(1.0e5f, 2e5f),
                               -1.0e5f,
                               3.0e38f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  // A step of 7 keeps the list short and still takes k through all four remainders modulo 4, so
  // each quadrant is met. The float on either side of each multiple is added too.
  for (int k = -63662; k <= 63662; k += 7) {
    const float near = static_cast<float>(k * (std::numbers::pi / 2));
    angles.push_back(std::nextafter(near, -2e5f));
    angles.push_back(near);
    angles.push_back(std::nextafter(near, 2e5f));
  }
  uint32_t state = 12345u;
  for (int i = 0; i < 20000; ++i) {
    // Unsigned arithmetic wraps, which the generator relies on. The top 24 bits fit a float
    // exactly, so unit stays below 1.
    state = state * 1664525u + 1013904223u;
    const float unit = static_cast<float>(state >> 8) * 0x1p-24f;  // 0 to 1
    // Even steps spread over -10 to 10 and odd ones over -100000 to 100000.
    angles.push_back((unit - 0.5f) * (i % 2 == 0 ? 20.0f : 2.0e5f));
  }
  // Modulo 4 these counts leave 2, 1, 3 and 1, so tails of different lengths are run; the last two
  // consist of a tail alone if four are handled at once.
  for (size_t count : {angles.size(), angles.size() - 1, size_t{3}, size_t{1}}) {
    std::vector<float> sines(count), cosines(count);
    SinCosMany(angles.data(), count, sines.data(), cosines.data());
    for (size_t i = 0; i < count; ++i) {
      float sine, cosine;
      SinCos(angles[i], &sine, &cosine);
      // Comparing bits tells -0 from 0 and lets equal NaNs match, neither of which a float
      // comparison does.
      ASSERT_EQ(std::bit_cast<uint32_t>(sines[i]), std::bit_cast<uint32_t>(sine)) << angles[i];
      ASSERT_EQ(std::bit_cast<uint32_t>(cosines[i]), std::bit_cast<uint32_t>(cosine)) << angles[i];
    }
  }
}

}  // namespace
}  // namespace game
