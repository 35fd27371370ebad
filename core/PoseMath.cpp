// The pose maths that are not inline: conversions, Euler angles, quaternion
// interpolation and the transforms between matrix layouts.
#include "core/PoseMath.h"

#include <cmath>
#include <cstring>

namespace VELDRUN {

// Mirrors a vector in the XY plane through NegateKeepZero and sets w to 0; FlipPointZ does the
// same to a bare point.
Vec4 ConvertVectorZ(const Vec4& v) { return {v.x, v.y, NegateKeepZero(v.z), 0.0f}; }

void FlipPointZ(const float in[3], float out[3]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = NegateKeepZero(in[2]);
}

// Negating x and y of a rotation quaternion gives that rotation mirrored in z, the counterpart of
// the z flip above.
Vec4 FlipQuaternionXY(const Vec4& q) { return {NegateKeepZero(q.x), NegateKeepZero(q.y), q.z, q.w}; }

void EulerToMatrix3(Matrix3& m, float X, float Y, float Z) {
  float cX = static_cast<float>(std::cos(static_cast<double>(X)));
  float sX = static_cast<float>(std::sin(static_cast<double>(X)));
  float cY = static_cast<float>(std::cos(static_cast<double>(Y)));
  float sY = static_cast<float>(std::sin(static_cast<double>(Y)));
  float cZ = static_cast<float>(std::cos(static_cast<double>(Z)));
  float sZ = static_cast<float>(std::sin(static_cast<double>(Z)));
  // The rows build Rz(Z)·Ry(Y)·Rx(X) for column vectors, so X is applied first and Z last; each
  // row's w is 0.
  m.row[0] = {cY * cZ, sY * cZ * sX - cX * sZ, sY * cX * cZ + sX * sZ, 0.0f};
  m.row[1] = {cY * sZ, cX * cZ + sY * sX * sZ, sY * cX * sZ - cZ * sX, 0.0f};
  m.row[2] = {-sY, cY * sX, cX * cY, 0.0f};
}

float WrapAngle(float a) {
  if (!std::isfinite(a)) return a;  // an infinite angle would never wrap
  // Far out, one float step of 2*pi no longer changes the value; reduce
  // first so that a wild angle from a file cannot stall the loop.
  if (std::fabs(a) > 1024.0f) a = static_cast<float>(std::remainder(static_cast<double>(a), 6.283185307179586));
  // An angle of exactly ±pi stays as it is; 7.0 becomes 7.0 - 2pi ≈ 0.717 in one step.
  if (a > kPi) {
    while (a > kPi) a = a - kTwoPi;
  } else {
    while (a < -kPi) a = a + kTwoPi;
  }
  return a;
}

namespace {
float Atan2f(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
}  // namespace

float Matrix3EulerZ(const Matrix3& m) {
  // Near gimbal lock the first column's x and y are both near zero, so Z is read from the second
  // column instead; otherwise atan2(cY·sZ, cY·cZ) gives Z.
  if (std::fabs(m.at(0, 0)) <= kZeroThreshold && std::fabs(m.at(1, 0)) <= kZeroThreshold)
    return WrapAngle(Atan2f(m.at(1, 1), m.at(0, 1)) - kHalfPi);
  return WrapAngle(Atan2f(m.at(1, 0), m.at(0, 0)));
}

float Matrix3EulerY(const Matrix3& m) {
  if (std::fabs(m.at(0, 0)) <= kZeroThreshold && std::fabs(m.at(2, 0)) <= kZeroThreshold)
    return WrapAngle(Atan2f(-m.at(2, 2), m.at(0, 2)) - 4.712389f);
  return WrapAngle(Atan2f(-m.at(2, 0), m.at(0, 0)));
}

float Matrix3EulerX(const Matrix3& m) {
  if (std::fabs(m.at(1, 2)) <= kZeroThreshold && std::fabs(m.at(2, 2)) <= kZeroThreshold)
    return WrapAngle(Atan2f(m.at(1, 1), -m.at(2, 1)) - kHalfPi);
  // Here m is Rx(X) alone, so m(1,2) = -sin X and m(2,2) = cos X. atan2(-sin X, -cos X) is X
  // shifted by pi, and subtracting pi then wrapping gives X back.
  return WrapAngle(Atan2f(m.at(1, 2), -m.at(2, 2)) - kPi);
}


// Peels the angles off from the outside in. Z is read and undone by multiplying Rz(-Z) on the
// left, then Y is handled the same way, and X is read from what remains.
Vec4 MatrixToEulerXYZ(const Matrix3& m) {
  float Z = Matrix3EulerZ(m);
  Matrix3 rz;
  EulerToMatrix3(rz, 0.0f, 0.0f, -Z);
  Matrix3 m1 = Matrix3Multiply(rz, m);
  float Y = Matrix3EulerY(m1);
  Matrix3 ry;
  EulerToMatrix3(ry, 0.0f, -Y, 0.0f);
  Matrix3 m2 = Matrix3Multiply(ry, m1);
  float X = Matrix3EulerX(m2);
  return {X, Y, Z, 0.0f};
}

namespace {
float Dot4(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float SinF(float v) { return static_cast<float>(std::sin(static_cast<double>(v))); }
}  // namespace

float QuaternionAngle(const Vec4& a, const Vec4& b) {
  // Gives the angle between two 4-vectors, which for unit quaternions with a non-negative dot is
  // half the rotation between them. It returns 0 when either has near-zero length, and the cosine
  // is clamped so rounding stays inside the domain of acos.
  float s = std::sqrt(Dot4(b, b) * Dot4(a, a));
  if (std::fabs(s) < kZeroThreshold) return 0.0f;
  float c = Dot4(a, b) / s;
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;
  return static_cast<float>(std::acos(static_cast<double>(c)));
}

Vec4 QuaternionSlerp(const Vec4& a, const Vec4& b, float t) {
  // Take the shorter way: with a negative dot product the other end is
  // negated and the angle measured again, so the result is the slerp of the
  // two nearest representations.
  Vec4 aa = a;
  if (Dot4(a, b) < 0.0f) aa = {-a.x, -a.y, -a.z, -a.w};
  float theta = QuaternionAngle(aa, b);
  // t weights the first argument: t = 0 gives b and t = 1 gives a, possibly negated. Equal inputs
  // return b as it was, without normalising.
  if (theta == 0.0f) return b;
  Vec4 r;
  if (theta < 1e-3f) {
    // Nearly equal: a normalised lerp avoids dividing by a vanishing sine.
    float u = 1.0f - t;
    r = {u * b.x + t * aa.x, u * b.y + t * aa.y, u * b.z + t * aa.z, u * b.w + t * aa.w};
  } else {
    float d = 1.0f / SinF(theta);
    float s0 = SinF(theta * (1.0f - t));
    float s1 = SinF(theta * t);
    r = {(s0 * b.x + s1 * aa.x) * d, (s0 * b.y + s1 * aa.y) * d, (s0 * b.z + s1 * aa.z) * d,
         (s0 * b.w + s1 * aa.w) * d};
  }
  float n = std::sqrt(Dot4(r, r));
  if (n > kZeroThreshold) {
    float inv = 1.0f / n;
    r = {r.x * inv, r.y * inv, r.z * inv, r.w * inv};
  }
  return r;
}

Vec4 QuaternionFraction(const Vec4& q, float t) {
  float n = std::sqrt(Dot4(q, q));
  if (n <= kZeroThreshold) return {0, 0, 0, 1};
  // Interpolate from the identity towards the unit form of q with a
  // non-negative w: the same rotation, reached the shorter way. Using the
  // negative form with its own angle would give a result far from unit
  // length.
  float inv = 1.0f / n;
  Vec4 p{q.x * inv, q.y * inv, q.z * inv, q.w * inv};
  if (p.w < 0.0f) p = {-p.x, -p.y, -p.z, -p.w};
  float c = p.w;
  if (c > 1.0f) c = 1.0f;
  float theta = static_cast<float>(std::acos(static_cast<double>(c)));
  if (theta == 0.0f) return {0, 0, 0, 1};
  // Worked case: 90° about z, q = (0, 0, 0.7071, 0.7071), gives theta = pi/4. At t = 0.5, h = l =
  // sin(pi/8) ≈ 0.3827 and g ≈ 1.4142, so the result is (0, 0, 0.3827, 0.9239), which is 45° about
  // z.
  float g = 1.0f / SinF(theta);
  float h = SinF(theta * (1.0f - t));
  float l = SinF(theta * t);
  return {g * (l * p.x), g * (l * p.y), g * (l * p.z), g * (h + l * p.w)};
}

float FloatAbs(float x) { return x < 0.0f ? -x : x; }
// On a tie such as -0 and +0, or when either value is NaN, MinFloat returns b and MinFloatFirst
// returns a; MaxFloat returns a in those cases.
float MinFloat(float a, float b) { return a < b ? a : b; }
float MinFloatFirst(float a, float b) { return a > b ? b : a; }
float MaxFloat(float a, float b) { return b > a ? b : a; }

Vec4 SanitizeVec4(const Vec4& v) {
  auto clean = [](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    // Bits 24 to 30 all set means an exponent field of 0xFE or 0xFF. Infinities, NaNs and finite
    // values of magnitude 2^127 or more therefore become 0, whatever their sign.
    return ((bits >> 24) & 0x7F) == 0x7F ? 0.0f : f;
  };
  return {clean(v.x), clean(v.y), clean(v.z), clean(v.w)};
}

Vec4 QuaternionFromAxisAngle(const Vec4& axis, float angle) {
  // The axis is not normalised here, so the result is unit only when the axis is.
  float h = angle * 0.5f;
  float s = static_cast<float>(std::sin(static_cast<double>(h)));
  float c = static_cast<float>(std::cos(static_cast<double>(h)));
  return MakeVec4(axis.x * s, axis.y * s, axis.z * s, c);
}

Matrix3 QuaternionToMatrix3(const Vec4& q) {
  Matrix3 m;
  float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  // Dividing by the squared norm lets a non-unit quaternion still give a rotation. A zero or
  // non-finite norm makes s 0, so every product vanishes and the identity comes out.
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
  // Each branch builds from the largest of w, x, y and z so s stays well away from zero. The
  // identity has trace 3, giving s = 4 and the quaternion (0, 0, 0, 1).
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
  if (!(vlen > kZeroThreshold)) return IdentityQuaternion();
  // atan2 of the vector length and w is the half angle; a 90° turn about z scaled by s = 0.5 gives
  // 45° about z.
  float angle = 2.0f * static_cast<float>(std::atan2(static_cast<double>(vlen), static_cast<double>(u.w)));
  Vec4 axis = MakeVec4(u.x / vlen, u.y / vlen, u.z / vlen);
  return QuaternionFromAxisAngle(axis, angle * s);
}

Matrix4 PoseToMatrix4(const PoseTransform& t) {
  Matrix4 m;
  // Matrix4 is column-major: column c of the rotation fills m[4c] to m[4c+2], and the origin fills
  // m[12] to m[14].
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

namespace pose_math {
Vec4 Column(const Matrix3& m, int c) { return MakeVec4(m.at(0, c), m.at(1, c), m.at(2, c)); }
// c weights a: c = 1 gives a and c = 0 gives b.
Vec4 Mix(const Vec4& a, const Vec4& b, float c) { return Vec3Add(Vec3Scale(a, c), Vec3Scale(b, 1.0f - c)); }
}  // namespace pose_math

PoseTransform BlendMatrices(const PoseTransform& a, const PoseTransform& p, float c) {
  using pose_math::Column;
  using pose_math::Mix;
  Vec4 x = Mix(Column(a.rotation, 0), Column(p.rotation, 0), c);
  Vec4 z = Mix(Column(a.rotation, 2), Column(p.rotation, 2), c);
  Vec4 t = Mix(a.origin, p.origin, c);
  // Columns that nearly cancel, such as (1,0,0) and (-1,0,0) at c = 0.5, fall back to a unchanged.
  if (Vec3Length(x) < 0.01f || Vec3Length(z) < 0.01f) return a;
  x = Vec3Normalize(x);
  z = Vec3Normalize(z);
  Vec4 y = Vec3Cross(z, x);
  if (Vec3Length(y) < 0.01f) return a;
  y = Vec3Normalize(y);
  // x keeps its blended direction exactly. y is made perpendicular to z and x, then z is rebuilt
  // from x and y, so the three columns are orthonormal and right-handed.
  z = Vec3Cross(x, y);
  PoseTransform r;
  for (int i = 0; i < 3; ++i) {
    r.rotation.at(i, 0) = x[i];
    r.rotation.at(i, 1) = y[i];
    r.rotation.at(i, 2) = z[i];
  }
  r.origin = t;
  return r;
}

}  // namespace VELDRUN
