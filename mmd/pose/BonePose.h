#pragma once
// mmd/pose: the model's pose at one moment: bone morphs, forward kinematics
// with inherited rotation and the IK chains, on the model's own records.
// Single-precision vector, quaternion and transform helpers of the bone pose
// evaluation; the small ones are inline, being run for every bone of every
// step. Quaternions are (x, y, z, w) with Hamilton products; rotation
// matrices act on column vectors (p' = R p + T).
#include <cmath>

#include "core/RotationMath.h"
#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

constexpr float kPoseEpsilon = 1.1920929e-7f;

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
  if (!(n > kPoseEpsilon) || !std::isfinite(n)) return IdentityQuaternion();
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

}  // namespace VELDRUN
