#pragma once
// The one home of the pose maths: single-precision vectors, quaternions,
// rotation matrices and rigid transforms, their angle constants, and the
// handedness conversion between the model files and the exported scene.
// The small operations are inline, being run for every bone of every step.
// Quaternions are (x, y, z, w) with Hamilton products; rotation matrices act
// on column vectors (p' = R p + T).
#include <cmath>
#include <cstdint>

namespace VELDRUN {

struct alignas(16) Vec4 {
  float x = 0, y = 0, z = 0, w = 0;

  // Component i: 0 x, 1 y, 2 z, any other w. A switch, since the four
  // members are not an array; with i known at compile time it folds away.
  float& operator[](int i) {
    switch (i) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      default: return w;
    }
  }
  float operator[](int i) const { return const_cast<Vec4&>(*this)[i]; }
};

// A 3x3 rotation as three rows of four floats (the fourth of each row 0),
// acting on column vectors.
struct alignas(16) Matrix3 {
  Vec4 row[3];
  float& at(int r, int c) { return row[r][c]; }
  float at(int r, int c) const { return row[r][c]; }
};

inline Vec4 MakeVec4(float x, float y, float z, float w = 0.0f) {
  Vec4 v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = w;
  return v;
}
inline Vec4 IdentityQuaternion() { return MakeVec4(0, 0, 0, 1); }

// A rotation (three rows, fourth component 0) and an origin (w 0): a point p
// maps to (dot(row0, p), dot(row1, p), dot(row2, p)) + origin.
struct alignas(16) PoseTransform {
  Matrix3 rotation;
  Vec4 origin;

  static PoseTransform Identity() {
    PoseTransform t;
    t.rotation.row[0].x = 1;
    t.rotation.row[1].y = 1;
    t.rotation.row[2].z = 1;
    return t;
  }
};

// A 4x4 matrix of floats, rows of four; the translation in elements 12-14.
struct alignas(16) Matrix4 {
  float m[16] = {};

  static Matrix4 Identity() {
    Matrix4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
  }
};

// The pose as a recorded 16-float matrix: the rotation rows in elements
// 0-2, 4-6 and 8-10, the origin in 12-14, elements 3, 7, 11 and 15 zero.
inline void StoreMatrix(float* m, const PoseTransform& t) {
  for (int row = 0; row < 3; ++row) {
    m[4 * row + 0] = t.rotation.row[row].x;
    m[4 * row + 1] = t.rotation.row[row].y;
    m[4 * row + 2] = t.rotation.row[row].z;
    m[4 * row + 3] = 0.0f;
  }
  m[12] = t.origin.x;
  m[13] = t.origin.y;
  m[14] = t.origin.z;
  m[15] = 0.0f;
}
// The pose of a recorded matrix (StoreMatrix's layout).
inline PoseTransform LoadMatrix(const float* m) {
  PoseTransform t;
  for (int row = 0; row < 3; ++row) t.rotation.row[row] = MakeVec4(m[4 * row + 0], m[4 * row + 1], m[4 * row + 2]);
  t.origin = MakeVec4(m[12], m[13], m[14]);
  return t;
}

// Below this a length, sine or matrix element counts as zero (FLT_EPSILON).
constexpr float kZeroThreshold = 1.1920929e-7f;

// The angle constants, each the float nearest its value.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;

// Negation that keeps a zero +0.
inline float NegateKeepZero(float v) { return v == 0.0f ? 0.0f : -v; }

Vec4 ConvertVectorZ(const Vec4& v);
void FlipPointZ(const float in[3], float out[3]);
Vec4 FlipQuaternionXY(const Vec4& q);

inline Vec4 Vec3Add(const Vec4& a, const Vec4& b) { return MakeVec4(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vec4 Vec3Sub(const Vec4& a, const Vec4& b) { return MakeVec4(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec4 Vec3Scale(const Vec4& a, float s) { return MakeVec4(a.x * s, a.y * s, a.z * s); }
inline float Vec3Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec4 Vec3Cross(const Vec4& a, const Vec4& b) {
  return MakeVec4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float Vec3Length(const Vec4& a) { return std::sqrt(Vec3Dot(a, a)); }
// Unit vector; a zero vector stays zero.
inline Vec4 Vec3Normalize(const Vec4& a) {
  float n = Vec3Length(a);
  return n > 0.0f ? Vec3Scale(a, 1.0f / n) : MakeVec4(0, 0, 0);
}

inline Vec4 QuaternionMultiply(const Vec4& a, const Vec4& b) {
  return MakeVec4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline Vec4 QuaternionConjugate(const Vec4& q) { return MakeVec4(-q.x, -q.y, -q.z, q.w); }
// Unit quaternion; a zero (or non-finite) quaternion becomes the identity.
inline Vec4 QuaternionNormalize(const Vec4& q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(n > kZeroThreshold) || !std::isfinite(n)) return IdentityQuaternion();
  float inv = 1.0f / n;
  return MakeVec4(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
}
Vec4 QuaternionFromAxisAngle(const Vec4& axis, float angle);
// Rotation matrix of a quaternion of any non-zero length.
Matrix3 QuaternionToMatrix3(const Vec4& q);
// Unit quaternion of a rotation matrix.
Vec4 Matrix3ToQuaternion(const Matrix3& m);
// The rotation angle of q multiplied by s about the same axis.
Vec4 QuaternionScaleAngle(const Vec4& q, float s);
float QuaternionAngle(const Vec4& a, const Vec4& b);
// Spherical interpolation: t = 0 gives b, t = 1 gives a. Takes the shorter
// way and stays unit length.
Vec4 QuaternionSlerp(const Vec4& a, const Vec4& b, float t);
// The rotation of q scaled by t, interpolated from the identity (q taken as
// its unit form with w >= 0).
Vec4 QuaternionFraction(const Vec4& q, float t);

// a b (b applies first).
inline Matrix3 Matrix3Multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float s = a.at(i, 0) * b.at(0, j);
      s = s + a.at(i, 1) * b.at(1, j);
      s = s + a.at(i, 2) * b.at(2, j);
      r.at(i, j) = s;
    }
    r.at(i, 3) = 0.0f;
  }
  return r;
}
inline Matrix3 Matrix3Transpose(const Matrix3& m) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.at(i, j) = m.at(j, i);
  return r;
}
// m v
inline Vec4 Matrix3Apply(const Matrix3& m, const Vec4& v) {
  return MakeVec4(Vec3Dot(m.row[0], v), Vec3Dot(m.row[1], v), Vec3Dot(m.row[2], v));
}

// Rotation of Euler angles (radians) X, then Y, then Z.
void EulerToMatrix3(Matrix3& out, float x, float y, float z);
// The angle brought within -pi..pi by whole turns.
float WrapAngle(float a);
float Matrix3EulerZ(const Matrix3& m);
float Matrix3EulerY(const Matrix3& m);
float Matrix3EulerX(const Matrix3& m);
Vec4 MatrixToEulerXYZ(const Matrix3& m);

// R p + T.
inline Vec4 PoseTransformPoint(const PoseTransform& t, const Vec4& p) {
  return Vec3Add(Matrix3Apply(t.rotation, p), t.origin);
}
// a applied after b: R = Ra Rb, T = Ra Tb + Ta.
inline PoseTransform PoseMultiply(const PoseTransform& a, const PoseTransform& b) {
  PoseTransform r;
  r.rotation = Matrix3Multiply(a.rotation, b.rotation);
  r.origin = PoseTransformPoint(a, b.origin);
  return r;
}
// Inverse of a rigid transform.
inline PoseTransform PoseInverse(const PoseTransform& t) {
  PoseTransform r;
  r.rotation = Matrix3Transpose(t.rotation);
  Vec4 o = Matrix3Apply(r.rotation, t.origin);
  r.origin = MakeVec4(-o.x, -o.y, -o.z);
  return r;
}

// Matrix4 holds a pose in the OpenGL layout: elements 0-2, 4-6 and 8-10 are
// the columns of R (the bone's X, Y and Z axes), 12-14 the translation.
Matrix4 PoseToMatrix4(const PoseTransform& t);
PoseTransform Matrix4ToPose(const Matrix4& m);

// Anti-jitter blend: weight c on a, 1 - c on p; a degenerate blend gives a.
PoseTransform BlendMatrices(const PoseTransform& a, const PoseTransform& p, float c);

float FloatAbs(float x);
float MinFloat(float a, float b);
float MinFloatFirst(float a, float b);
float MaxFloat(float a, float b);
// v brought into [lo, hi]: lo below it, hi above it; a NaN passes through.
inline float ClampFloat(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Each component of magnitude 2^127 or more (infinities and NaN too) becomes 0.
Vec4 SanitizeVec4(const Vec4& v);

}  // namespace VELDRUN
