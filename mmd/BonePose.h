#pragma once
// Single-precision vector, quaternion and transform helpers of the bone pose
// evaluation. Quaternions are (x, y, z, w) with Hamilton products; rotation
// matrices act on column vectors (p' = R p + T).
#include <cmath>

#include "core/RotationMath.h"
#include "mmd/PMXTypes.h"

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

Vec4 QuaternionMultiply(const Vec4& a, const Vec4& b);
inline Vec4 QuaternionConjugate(const Vec4& q) { return MakeVec4(-q.x, -q.y, -q.z, q.w); }
// Unit quaternion; a zero (or non-finite) quaternion becomes the identity.
Vec4 QuaternionNormalize(const Vec4& q);
Vec4 QuaternionFromAxisAngle(const Vec4& axis, float angle);
// Rotation matrix of a quaternion of any non-zero length.
Matrix3 QuaternionToMatrix3(const Vec4& q);
// Unit quaternion of a rotation matrix.
Vec4 Matrix3ToQuaternion(const Matrix3& m);
// The rotation angle of q multiplied by s about the same axis.
Vec4 QuaternionScaleAngle(const Vec4& q, float s);

Matrix3 Matrix3Transpose(const Matrix3& m);
Vec4 Matrix3Apply(const Matrix3& m, const Vec4& v);  // m v

// R p + T.
Vec4 PoseTransformPoint(const PoseTransform& t, const Vec4& p);
// a applied after b: R = Ra Rb, T = Ra Tb + Ta.
PoseTransform PoseMultiply(const PoseTransform& a, const PoseTransform& b);
// Inverse of a rigid transform.
PoseTransform PoseInverse(const PoseTransform& t);

// Matrix4 holds a pose in the OpenGL layout: elements 0-2, 4-6 and 8-10 are
// the columns of R (the bone's X, Y and Z axes), 12-14 the translation.
Matrix4 PoseToMatrix4(const PoseTransform& t);
PoseTransform Matrix4ToPose(const Matrix4& m);

// Anti-jitter blend: weight c on a, 1 - c on p; a degenerate blend gives a.
PoseTransform BlendMatrices(const PoseTransform& a, const PoseTransform& p, float c);

}  // namespace VELDRUN
