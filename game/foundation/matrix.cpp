#include "game/foundation/matrix.h"

#include <cmath>
#include <cstring>

#include "game/foundation/crt.h"
#include "game/module_data.h"

namespace game {

bool operator==(const Matrix& a, const Matrix& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!(a.m[r][c] == b.m[r][c])) return false;
    }
  }
  return true;
}

void CopyMatrix(Matrix* dst, const Matrix& src) { *dst = src; }

void CopyVector3(Vector3* dst, const Vector3& src) { *dst = src; }

void CopyMatrixAffine(Matrix* dst, const Matrix& src) {
  const Matrix s = src;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) dst->m[r][c] = s.m[r][c];
  }
}

void MatrixTranslateLocal(Matrix* out, const Matrix& m, const Vector3& v) {
  Matrix r;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) r.m[row][c] = m.m[row][c];
  }
  for (int c = 0; c < 3; ++c) {
    r.m[3][c] = ((v.x * m.m[0][c] + v.y * m.m[1][c]) + v.z * m.m[2][c]) + m.m[3][c];
  }
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
  r.m[3][3] = 1.0f;
  *out = r;
}

void MatrixTranslateLocalInPlace(Matrix* m, const Vector3& v) {
  Matrix temp;
  MatrixTranslateLocal(&temp, *m, v);
  CopyMatrixAffine(m, temp);
}

void MatrixTranslateLocalNegated(Matrix* out, const Matrix& m, const Vector3& v) {
  MatrixTranslateLocal(out, m, Vector3{-v.x, -v.y, -v.z});
}

void MatrixInverseOrthonormal(Matrix* out, const Matrix& m) {
  Matrix transposed;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) transposed.m[r][c] = m.m[c][r];
  }
  transposed.m[3][3] = 1.0f;
  MatrixTranslateLocalNegated(out, transposed, m.Row(3));
}

void MatrixMultiplyAffine(Matrix* out, const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 3; ++c) {
      float sum = (b.m[row][0] * a.m[0][c] + b.m[row][1] * a.m[1][c]) + b.m[row][2] * a.m[2][c];
      if (row == 3) sum = sum + a.m[3][c];
      r.m[row][c] = sum;
    }
  }
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
  r.m[3][3] = 1.0f;
  *out = r;
}

void MatrixMultiplyAffineInPlace(Matrix* a, const Matrix& b) {
  Matrix temp;
  MatrixMultiplyAffine(&temp, *a, b);
  CopyMatrixAffine(a, temp);
}

void TransformPoint(Vector3* out, const Matrix& m, const Vector3& p) {
  const Vector3 in = p;
  out->x = ((in.x * m.m[0][0] + in.y * m.m[1][0]) + in.z * m.m[2][0]) + m.m[3][0];
  out->y = ((in.x * m.m[0][1] + in.y * m.m[1][1]) + in.z * m.m[2][1]) + m.m[3][1];
  out->z = ((in.x * m.m[0][2] + in.y * m.m[1][2]) + in.z * m.m[2][2]) + m.m[3][2];
}

void TransformDirection(Vector3* out, const Matrix& m, const Vector3& d) {
  const Vector3 in = d;
  out->x = (in.x * m.m[0][0] + in.y * m.m[1][0]) + in.z * m.m[2][0];
  out->y = (in.x * m.m[0][1] + in.y * m.m[1][1]) + in.z * m.m[2][1];
  out->z = (in.x * m.m[0][2] + in.y * m.m[1][2]) + in.z * m.m[2][2];
}

void SinCos(float angle, float* sine, float* cosine) {
  *sine = static_cast<float>(std::sin(static_cast<double>(angle)));
  *cosine = static_cast<float>(std::cos(static_cast<double>(angle)));
}

namespace {

// pi/2 in three parts, the first two of 33 significant bits, so k x part is exact for the
// quadrant numbers k of angles up to 10^5 and the reduced angle keeps its relative precision
// near every multiple of pi/2.
constexpr double kHalfPiHigh = 0x1.921fb544p+0;
constexpr double kHalfPiMiddle = 0x1.0b4611a6p-34;
constexpr double kHalfPiLow = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// Adding and taking away 1.5 x 2^52 rounds a double below 2^51 to an integer.
constexpr double kRoundingShift = 0x1.8p52;
// Taylor terms to r^17 and r^16: truncated at |r| <= pi/4 they are below 2^-60 of the result.
constexpr double kSine[8] = {-0x1.5555555555555p-3,  0x1.1111111111111p-7,   -0x1.a01a01a01a01ap-13,
                             0x1.71de3a556c734p-19,  -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33,
                             -0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49};
constexpr double kCosine[8] = {-0x1p-1,
                               0x1.5555555555555p-5,
                               -0x1.6c16c16c16c17p-10,
                               0x1.a01a01a01a01ap-16,
                               -0x1.27e4fb7789f5cp-22,
                               0x1.1eed8eff8d898p-29,
                               -0x1.93974a8c07c9dp-37,
                               0x1.ae7f3e733b81fp-45};
// The polynomial with its reduction is within a few units in the last place of a double, the run
// time's functions within one: 2^-46 of the value covers both many times over.
constexpr double kDoubt = 0x1p-46;

// The float nearest to `value` when everything within its doubt rounds to that same float;
// false when the doubt spans a rounding boundary.
bool RoundWithoutDoubt(double value, float* out) {
  const double doubt = std::fabs(value) * kDoubt;
  const auto low = static_cast<float>(value - doubt);
  const auto high = static_cast<float>(value + doubt);
  *out = low;
  return low == high;
}

// sin and cos of a float angle of magnitude 2^-20 to 10^5; false when either result is in doubt.
bool SinCosByPolynomial(float angle, float* sine, float* cosine) {
  const auto x = static_cast<double>(angle);
  const double k = (x * kTwoOverPi + kRoundingShift) - kRoundingShift;
  const double r = ((x - k * kHalfPiHigh) - k * kHalfPiMiddle) - k * kHalfPiLow;
  const double z = r * r;
  double ps = kSine[7];
  double pc = kCosine[7];
  for (int i = 6; i >= 0; --i) {
    ps = ps * z + kSine[i];
    pc = pc * z + kCosine[i];
  }
  const double s = r + r * (z * ps);
  const double c = 1.0 + z * pc;
  double sinX = s;
  double cosX = c;
  switch (static_cast<int64_t>(k) & 3) {
    case 1:
      sinX = c;
      cosX = -s;
      break;
    case 2:
      sinX = -s;
      cosX = -c;
      break;
    case 3:
      sinX = -c;
      cosX = s;
      break;
    default:
      break;
  }
  return RoundWithoutDoubt(sinX, sine) && RoundWithoutDoubt(cosX, cosine);
}

// The rotation whose -sin sits at m[a][b] and +sin at m[b][a]: the three axes differ only in
// where the minus sign goes, which the game relies on as it is.
void MatrixRotationAbout(Matrix* out, float angle, int a, int b) {
  float s, c;
  SinCos(angle, &s, &c);
  Matrix r = Matrix::Identity();
  r.m[a][a] = c;
  r.m[a][b] = -s;
  r.m[b][a] = s;
  r.m[b][b] = c;
  *out = r;
}

}  // namespace

void SinCosMany(const float* angles, size_t count, float* sines, float* cosines) {
  for (size_t i = 0; i < count; ++i) {
    const float magnitude = std::fabs(angles[i]);
    // Written so a NaN goes the run time's way.
    if (!(magnitude >= 0x1p-20f && magnitude <= 1.0e5f) ||
        !SinCosByPolynomial(angles[i], &sines[i], &cosines[i])) {
      SinCos(angles[i], &sines[i], &cosines[i]);
    }
  }
}

void MatrixRotationX(Matrix* out, float angle) { MatrixRotationAbout(out, angle, 1, 2); }
void MatrixRotationY(Matrix* out, float angle) { MatrixRotationAbout(out, angle, 0, 2); }
void MatrixRotationZ(Matrix* out, float angle) { MatrixRotationAbout(out, angle, 0, 1); }

void MatrixInverse(Matrix* out, Vector4* determinant, Matrix m) {
  // Cofactors from the 2x2 minors of the two upper rows (s) and the two lower rows (c):
  // each is a sum of three products.
  const auto& a = m.m;
  const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

  // The adjugate (transposed cofactors), laid out as the inverse.
  float adj[4][4];
  adj[0][0] = (a[1][1] * c5 - a[1][2] * c4) + a[1][3] * c3;
  adj[0][1] = (-a[0][1] * c5 + a[0][2] * c4) - a[0][3] * c3;
  adj[0][2] = (a[3][1] * s5 - a[3][2] * s4) + a[3][3] * s3;
  adj[0][3] = (-a[2][1] * s5 + a[2][2] * s4) - a[2][3] * s3;
  adj[1][0] = (-a[1][0] * c5 + a[1][2] * c2) - a[1][3] * c1;
  adj[1][1] = (a[0][0] * c5 - a[0][2] * c2) + a[0][3] * c1;
  adj[1][2] = (-a[3][0] * s5 + a[3][2] * s2) - a[3][3] * s1;
  adj[1][3] = (a[2][0] * s5 - a[2][2] * s2) + a[2][3] * s1;
  adj[2][0] = (a[1][0] * c4 - a[1][1] * c2) + a[1][3] * c0;
  adj[2][1] = (-a[0][0] * c4 + a[0][1] * c2) - a[0][3] * c0;
  adj[2][2] = (a[3][0] * s4 - a[3][1] * s2) + a[3][3] * s0;
  adj[2][3] = (-a[2][0] * s4 + a[2][1] * s2) - a[2][3] * s0;
  adj[3][0] = (-a[1][0] * c3 + a[1][1] * c1) - a[1][2] * c0;
  adj[3][1] = (a[0][0] * c3 - a[0][1] * c1) + a[0][2] * c0;
  adj[3][2] = (-a[3][0] * s3 + a[3][1] * s1) - a[3][2] * s0;
  adj[3][3] = (a[2][0] * s3 - a[2][1] * s1) + a[2][2] * s0;

  // The determinant: row 0 dotted with its cofactors (column 0 of the adjugate).
  const float d =
      ((a[0][0] * adj[0][0] + a[0][1] * adj[1][0]) + a[0][2] * adj[2][0]) + a[0][3] * adj[3][0];

  // The vector unit's reciprocal estimate refined twice; a first step that gives NaN (a zero
  // or infinite determinant) falls back to the plain reciprocal.
  const float r0 = 1.0f / d;
  const float r1 = r0 + r0 * (1.0f - d * r0);
  const float r = std::isnan(r1) ? r0 : r1 + r1 * (1.0f - d * r1);

  Matrix result;
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) result.m[row][c] = adj[row][c] * r;
  }
  *out = result;
  if (determinant != nullptr) *determinant = Vector4{d, d, d, d};
}

void RandomUnitVector3(Vector3* out) {
  const float scale = md::Data().kRandScale;
  const float span = md::Data().kRandSpan;
  auto draw = [&]() {
    const float scaled = static_cast<float>(CrtRand()) * scale;
    return std::fma(scaled, span, -1.0f);
  };
  float lengthSquared;
  do {
    out->x = draw();
    out->y = draw();
    out->z = draw();
    lengthSquared = (out->x * out->x + out->y * out->y) + out->z * out->z;
  } while (lengthSquared > 1.0f);
  const float k = 1.0f / std::sqrt(lengthSquared);
  out->x = out->x * k;
  out->y = out->y * k;
  out->z = out->z * k;
}

Vector4 TransformVector4(const Vector4& p, const Matrix& m) {
  Vector4 r;
  float* lanes[4] = {&r.x, &r.y, &r.z, &r.w};
  for (int c = 0; c < 4; ++c) {
    *lanes[c] = ((p.x * m.m[0][c] + p.y * m.m[1][c]) + p.z * m.m[2][c]) + p.w * m.m[3][c];
  }
  return r;
}

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int row = 0; row < 4; ++row) {
    const Vector4 v =
        TransformVector4(Vector4{a.m[row][0], a.m[row][1], a.m[row][2], a.m[row][3]}, b);
    r.m[row][0] = v.x;
    r.m[row][1] = v.y;
    r.m[row][2] = v.z;
    r.m[row][3] = v.w;
  }
  return r;
}

Matrix MatrixTranspose(const Matrix& m) {
  Matrix t;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) t.m[r][c] = m.m[c][r];
  }
  return t;
}

}  // namespace game
