// game/foundation/matrix.h: the game's 4x4 matrices and three-float vectors.
// Row vectors multiplied from the left (p' = p x M), translation in row 3, w column
// (0, 0, 0, 1) for affine matrices; applying A then B is A x B. Every routine writes
// through the output pointer given first and gives the same result when that output is
// also one of its inputs. All arithmetic is single precision and unfused unless a routine
// says otherwise, because replays and recorded shows depend on bit-identical results.
#pragma once

#include <cstddef>
#include <cstdint>

namespace game {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
};

struct Matrix {
  float m[4][4] = {};

  static constexpr Matrix Identity() {
    Matrix r;
    r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
    return r;
  }
  Vector3 Row(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  void SetRow(int r, const Vector3& v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
  }
  friend bool operator==(const Matrix& a, const Matrix& b);
};

// Four floats, as the vector unit returns them.
struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  friend constexpr bool operator==(const Vector4&, const Vector4&) = default;
};

void CopyMatrix(Matrix* dst, const Matrix& src);
void CopyVector3(Vector3* dst, const Vector3& src);
// The x, y and z of all four rows; dst's w column stays as it was.
void CopyMatrixAffine(Matrix* dst, const Matrix& src);

// p x out = (p + v) x m: a move by v along m's own axes. out's w column becomes (0, 0, 0, 1).
void MatrixTranslateLocal(Matrix* out, const Matrix& m, const Vector3& v);
// As MatrixTranslateLocal, but m's w column is left as it was.
void MatrixTranslateLocalInPlace(Matrix* m, const Vector3& v);
void MatrixTranslateLocalNegated(Matrix* out, const Matrix& m, const Vector3& v);
// The inverse of a rigid matrix (rotation and translation only); a scaled basis is only
// transposed, which is not its inverse. Nothing checks.
void MatrixInverseOrthonormal(Matrix* out, const Matrix& m);
// out = b x a on the affine parts: a point moved by out is moved by b and then by a.
void MatrixMultiplyAffine(Matrix* out, const Matrix& a, const Matrix& b);
// a = b x a; a's w column is left as it was.
void MatrixMultiplyAffineInPlace(Matrix* a, const Matrix& b);
void TransformPoint(Vector3* out, const Matrix& m, const Vector3& p);
void TransformDirection(Vector3* out, const Matrix& m, const Vector3& d);

// The sine and cosine of an angle as the game takes them: the run time's double-precision
// functions, the sine first, each rounded to float.
void SinCos(float angle, float* sine, float* cosine);
// SinCos of `count` angles, bit for bit, at a fraction of its cost for angles of magnitude
// 2^-20 to 10^5: a double-precision polynomial whose float rounding is taken only where the
// error bounds of both leave no doubt, SinCos itself otherwise.
void SinCosMany(const float* angles, size_t count, float* sines, float* cosines);

void MatrixRotationX(Matrix* out, float angle);
void MatrixRotationY(Matrix* out, float angle);
void MatrixRotationZ(Matrix* out, float angle);

// The general inverse by cofactors. m is taken by value. When determinant is not null the
// determinant goes to all four of its lanes. A singular matrix is not detected: its inverse
// holds infinities and NaNs and its determinant is 0.
void MatrixInverse(Matrix* out, Vector4* determinant, Matrix m);

// A random direction of length 1, drawn from the calling thread's run-time rand: three
// values per attempt (x, y, z) until the point lies inside the unit ball.
void RandomUnitVector3(Vector3* out);

// (p, 1) x m as four floats, as the vector unit forms it.
Vector4 TransformVector4(const Vector4& p, const Matrix& m);
// The full 4x4 product a x b.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
// Rows become columns: the form a matrix takes in four shader constant registers.
Matrix MatrixTranspose(const Matrix& m);

}  // namespace game
