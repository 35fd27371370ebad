/*
 * Conversions between quaternions, rotation matrices and the OpenGL-layout Matrix4, angle scaling
 * of a quaternion, and the anti-jitter blend of two poses. Each function stands alone and keeps no
 * state. Degenerate input, such as a zero quaternion, a rotation too small to have an axis, or
 * axes that cancel, gives the identity or the first pose.
 */
#include "mmd/pose/BonePose.h"

#include <cmath>

namespace VELDRUN {

// The axis must be unit length for the result to be a unit quaternion; sin and cos are taken in
// double.
Vec4 QuaternionFromAxisAngle(const Vec4& axis, float angle) {
  float h = angle * 0.5f;
  float s = static_cast<float>(std::sin(static_cast<double>(h)));
  float c = static_cast<float>(std::cos(static_cast<double>(h)));
  return MakeVec4(axis.x * s, axis.y * s, axis.z * s, c);
}

Matrix3 QuaternionToMatrix3(const Vec4& q) {
  Matrix3 m;
  float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // Dividing by the squared norm gives the same matrix for any scaling of q; a zero or non-finite
  // norm makes s zero and so gives the identity.
  float s = (n > 0.0f && std::isfinite(n)) ? 2.0f / n : 0.0f;
  float xs = q.x * s, ys = q.y * s, zs = q.z * s;
  float wx = q.w * xs, wy = q.w * ys, wz = q.w * zs;
  float xx = q.x * xs, xy = q.x * ys, xz = q.x * zs;
  float yy = q.y * ys, yz = q.y * zs, zz = q.z * zs;
  m.row[0] = MakeVec4(1.0f - (yy + zz), xy - wz, xz + wy);
  m.row[1] = MakeVec4(xy + wz, 1.0f - (xx + zz), yz - wx);
  m.row[2] = MakeVec4(xz - wy, yz + wx, 1.0f - (xx + yy));
  return m;
}

Vec4 Matrix3ToQuaternion(const Matrix3& m) {
  float m00 = m.at(0, 0), m11 = m.at(1, 1), m22 = m.at(2, 2);
  float trace = m00 + m11 + m22;
  Vec4 q;
  // Takes the branch whose divisor s is largest, which keeps it away from zero: the identity has
  // trace 3, s = 4 and q = (0, 0, 0, 1).
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = MakeVec4((m.at(2, 1) - m.at(1, 2)) / s, (m.at(0, 2) - m.at(2, 0)) / s, (m.at(1, 0) - m.at(0, 1)) / s,
                 0.25f * s);
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = MakeVec4(0.25f * s, (m.at(0, 1) + m.at(1, 0)) / s, (m.at(0, 2) + m.at(2, 0)) / s,
                 (m.at(2, 1) - m.at(1, 2)) / s);
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = MakeVec4((m.at(0, 1) + m.at(1, 0)) / s, 0.25f * s, (m.at(1, 2) + m.at(2, 1)) / s,
                 (m.at(0, 2) - m.at(2, 0)) / s);
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = MakeVec4((m.at(0, 2) + m.at(2, 0)) / s, (m.at(1, 2) + m.at(2, 1)) / s, 0.25f * s,
                 (m.at(1, 0) - m.at(0, 1)) / s);
  }
  return QuaternionNormalize(q);
}

Vec4 QuaternionScaleAngle(const Vec4& q, float s) {
  Vec4 u = QuaternionNormalize(q);
  float vlen = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  // A rotation too small to have a defined axis scales to the identity. Example: 90 degrees about
  // Y with s = 0.5 gives 45 degrees about Y.
  if (!(vlen > kPoseEpsilon)) return IdentityQuaternion();
  float angle = 2.0f * static_cast<float>(std::atan2(static_cast<double>(vlen), static_cast<double>(u.w)));
  Vec4 axis = MakeVec4(u.x / vlen, u.y / vlen, u.z / vlen);
  return QuaternionFromAxisAngle(axis, angle * s);
}

Matrix4 PoseToMatrix4(const PoseTransform& t) {
  Matrix4 m;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m.m[c * 4 + r] = t.rotation.at(r, c);
  m.m[12] = t.origin.x;
  m.m[13] = t.origin.y;
  m.m[14] = t.origin.z;
  m.m[15] = 1.0f;
  return m;
}

PoseTransform Matrix4ToPose(const Matrix4& m) {
  PoseTransform t;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) t.rotation.at(r, c) = m.m[c * 4 + r];
  t.origin = MakeVec4(m.m[12], m.m[13], m.m[14]);
  return t;
}

namespace {
Vec4 Column(const Matrix3& m, int c) { return MakeVec4(m.at(0, c), m.at(1, c), m.at(2, c)); }
Vec4 Mix(const Vec4& a, const Vec4& b, float c) { return Vec3Add(Vec3Scale(a, c), Vec3Scale(b, 1.0f - c)); }
}  // namespace

PoseTransform BlendMatrices(const PoseTransform& a, const PoseTransform& p, float c) {
  Vec4 x = Mix(Column(a.rotation, 0), Column(p.rotation, 0), c);
  Vec4 z = Mix(Column(a.rotation, 2), Column(p.rotation, 2), c);
  Vec4 t = Mix(a.origin, p.origin, c);
  // Cancelling axes give a: at c = 0.5 with X axes (1,0,0) and (−1,0,0) the mixed X is zero.
  // Otherwise X is kept exactly and Z is rebuilt orthogonal to it.
  if (Vec3Length(x) < 0.01f || Vec3Length(z) < 0.01f) return a;
  x = Vec3Normalize(x);
  z = Vec3Normalize(z);
  Vec4 y = Vec3Cross(z, x);
  if (Vec3Length(y) < 0.01f) return a;
  y = Vec3Normalize(y);
  z = Vec3Cross(x, y);
  PoseTransform r;
  for (int i = 0; i < 3; ++i) {
    r.rotation.at(i, 0) = (&x.x)[i];
    r.rotation.at(i, 1) = (&y.x)[i];
    r.rotation.at(i, 2) = (&z.x)[i];
  }
  r.origin = t;
  return r;
}

}  // namespace VELDRUN
