#include "core/RotationMath.h"

#include <cmath>
#include <cstring>

namespace VELDRUN {

Vec4 ConvertVectorZ(const Vec4& v) { return {v.x, v.y, NegateKeepZero(v.z), 0.0f}; }

void FlipPointZ(const float in[3], float out[3]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = NegateKeepZero(in[2]);
}

Vec4 FlipQuaternionXY(const Vec4& q) { return {NegateKeepZero(q.x), NegateKeepZero(q.y), q.z, q.w}; }

void ConvertTranslationLimitRange(Vec4& lower, Vec4& upper) {
  Vec4 lo{lower.x, lower.y, NegateKeepZero(upper.z), 0.0f};
  Vec4 up{upper.x, upper.y, NegateKeepZero(lower.z), 0.0f};
  lower = lo;
  upper = up;
}

void ConvertRotationLimitRange(Vec4& lower, Vec4& upper) {
  Vec4 lo{NegateKeepZero(upper.x), NegateKeepZero(upper.y), lower.z, 0.0f};
  Vec4 up{NegateKeepZero(lower.x), NegateKeepZero(lower.y), upper.z, 0.0f};
  lower = lo;
  upper = up;
}

Vec4 ConvertRigidBodyRotation(const float r[3]) { return {NegateKeepZero(r[0]), NegateKeepZero(r[1]), r[2], 0.0f}; }
Vec4 ConvertJointRotation(const float r[3]) { return {NegateKeepZero(r[0]), NegateKeepZero(r[1]), r[2], 0.0f}; }

void EulerToMatrix3(Matrix3& m, float X, float Y, float Z) {
  float cX = static_cast<float>(std::cos(static_cast<double>(X)));
  float sX = static_cast<float>(std::sin(static_cast<double>(X)));
  float cY = static_cast<float>(std::cos(static_cast<double>(Y)));
  float sY = static_cast<float>(std::sin(static_cast<double>(Y)));
  float cZ = static_cast<float>(std::cos(static_cast<double>(Z)));
  float sZ = static_cast<float>(std::sin(static_cast<double>(Z)));
  m.row[0] = {cY * cZ, sY * cZ * sX - cX * sZ, sY * cX * cZ + sX * sZ, 0.0f};
  m.row[1] = {cY * sZ, cX * cZ + sY * sX * sZ, sY * cX * sZ - cZ * sX, 0.0f};
  m.row[2] = {-sY, cY * sX, cX * cY, 0.0f};
}

float WrapAngle(float a) {
  if (!std::isfinite(a)) return a;  // an infinite angle would never wrap
  // Far out, one float step of 2*pi no longer changes the value; reduce
  // first so that a wild angle from a file cannot stall the loop.
  if (std::fabs(a) > 1024.0f) a = static_cast<float>(std::remainder(static_cast<double>(a), 6.283185307179586));
  if (a > 3.1415927f) {
    while (a > 3.1415927f) a = a - 6.2831855f;
  } else {
    while (a < -3.1415927f) a = a + 6.2831855f;
  }
  return a;
}

namespace {
float Atan2f(float y, float x) { return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x))); }
}  // namespace

float Matrix3EulerZ(const Matrix3& m) {
  if (std::fabs(m.at(0, 0)) <= kZeroThreshold && std::fabs(m.at(1, 0)) <= kZeroThreshold)
    return WrapAngle(Atan2f(m.at(1, 1), m.at(0, 1)) - 1.5707964f);
  return WrapAngle(Atan2f(m.at(1, 0), m.at(0, 0)));
}

float Matrix3EulerY(const Matrix3& m) {
  if (std::fabs(m.at(0, 0)) <= kZeroThreshold && std::fabs(m.at(2, 0)) <= kZeroThreshold)
    return WrapAngle(Atan2f(-m.at(2, 2), m.at(0, 2)) - 4.712389f);
  return WrapAngle(Atan2f(-m.at(2, 0), m.at(0, 0)));
}

float Matrix3EulerX(const Matrix3& m) {
  if (std::fabs(m.at(1, 2)) <= kZeroThreshold && std::fabs(m.at(2, 2)) <= kZeroThreshold)
    return WrapAngle(Atan2f(m.at(1, 1), -m.at(2, 1)) - 1.5707964f);
  return WrapAngle(Atan2f(m.at(1, 2), -m.at(2, 2)) - 3.1415927f);
}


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
  float g = 1.0f / SinF(theta);
  float h = SinF(theta * (1.0f - t));
  float l = SinF(theta * t);
  return {g * (l * p.x), g * (l * p.y), g * (l * p.z), g * (h + l * p.w)};
}

float FloatAbs(float x) { return x < 0.0f ? -x : x; }
float MinFloat(float a, float b) { return a < b ? a : b; }
float MinFloatFirst(float a, float b) { return a > b ? b : a; }
float MaxFloat(float a, float b) { return b > a ? b : a; }

Vec4 SanitizeVec4(const Vec4& v) {
  auto clean = [](float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return ((bits >> 24) & 0x7F) == 0x7F ? 0.0f : f;
  };
  return {clean(v.x), clean(v.y), clean(v.z), clean(v.w)};
}

}  // namespace VELDRUN
