// The pose maths: handedness of vectors and quaternions, Euler angles,
// quaternions and the scalar helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/PoseMath.h"

using namespace VELDRUN;

namespace {

float Norm(const Vec4& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }
float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Vec4 AxisAngle(float x, float y, float z, float angle) {
  float n = std::sqrt(x * x + y * y + z * z);
  float s = std::sin(angle / 2) / n;
  return {x * s, y * s, z * s, std::cos(angle / 2)};
}

TEST(Handedness, Conversions) {
  Vec4 v = ConvertVectorZ({1, 2, 0, 5});
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.z, 0);
  EXPECT_FALSE(std::signbit(v.z));
  EXPECT_EQ(v.w, 0);
  EXPECT_EQ(ConvertVectorZ({1, 2, 3, 4}).z, -3);
  Vec4 q = FlipQuaternionXY({0, 0.5f, 0.5f, 0.7f});
  EXPECT_FALSE(std::signbit(q.x));
  EXPECT_EQ(q.y, -0.5f);
  float p[3] = {1, 2, 0}, out[3];
  FlipPointZ(p, out);
  EXPECT_FALSE(std::signbit(out[2]));
}

// A vector's components by index, read and written, as the matrix element
// access uses them; an index past z names w.
TEST(PoseMath, ComponentsByIndex) {
  Vec4 v = MakeVec4(1, 2, 3, 4);
  const Vec4& read = v;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(read[i], static_cast<float>(i + 1)) << i;
  v[2] = 7;
  v[3] = 8;
  EXPECT_EQ(v.z, 7);
  EXPECT_EQ(v.w, 8);
  Matrix3 m;
  m.at(1, 2) = 5;
  m.at(2, 0) = 6;
  EXPECT_EQ(m.row[1].z, 5);
  EXPECT_EQ(m.row[2].x, 6);
  EXPECT_EQ(m.at(1, 2), 5);
}

TEST(PoseMath, WrapAngle) {
  EXPECT_NEAR(WrapAngle(7.0f), 0.7168145f, 1e-6f);
  EXPECT_EQ(WrapAngle(-3.1415927f), -3.1415927f);
  EXPECT_NEAR(WrapAngle(-7.0f), -0.7168145f, 1e-6f);
  // Wild angles from a file end promptly inside the range.
  for (float a : {1e30f, -3e38f, 123456.7f}) {
    float w = WrapAngle(a);
    EXPECT_LE(std::fabs(w), 3.1415927f) << a;
  }
  EXPECT_TRUE(std::isinf(WrapAngle(std::numeric_limits<float>::infinity())));
}

TEST(PoseMath, MatrixAndBack) {
  Matrix3 m;
  EulerToMatrix3(m, 0.1f, 0.2f, 0.3f);
  Vec4 e = MatrixToEulerXYZ(m);
  EXPECT_NEAR(e.x, 0.1f, 1e-6f);
  EXPECT_NEAR(e.y, 0.2f, 1e-6f);
  EXPECT_NEAR(e.z, 0.3f, 1e-6f);
  EXPECT_EQ(e.w, 0.0f);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(m.at(r, 3), 0.0f);
  // Rz * Ry * Rx for column vectors: rotating x by Z = 90 degrees gives y.
  EulerToMatrix3(m, 0, 0, 1.5707964f);
  EXPECT_NEAR(m.at(1, 0), 1.0f, 1e-6f);
}

// Euler -> matrix -> Euler over a grid including the +-90 degree pitch where
// X and Z are no longer unique: the matrices must match.
TEST(PoseMath, EulerRoundTripGrid) {
  const float kDeg = 3.14159265f / 180.0f;
  const float angles[] = {-180, -135, -90, -45, -10, 0, 10, 45, 90, 135, 179};
  const float pitches[] = {-90, -89, -60, -30, 0, 30, 60, 89, 90};
  for (float xd : angles) {
    for (float yd : pitches) {
      for (float zd : angles) {
        Matrix3 m, back;
        EulerToMatrix3(m, xd * kDeg, yd * kDeg, zd * kDeg);
        Vec4 e = MatrixToEulerXYZ(m);
        ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
        EXPECT_LE(std::fabs(e.x), 3.1415927f);
        EXPECT_LE(std::fabs(e.y), 3.1415927f);
        EXPECT_LE(std::fabs(e.z), 3.1415927f);
        EulerToMatrix3(back, e.x, e.y, e.z);
        float worst = 0;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) worst = std::fmax(worst, std::fabs(back.at(r, c) - m.at(r, c)));
        EXPECT_LT(worst, 2e-3f) << xd << " " << yd << " " << zd << " -> " << e.x / kDeg << " " << e.y / kDeg << " "
                                << e.z / kDeg;
        if (std::fabs(yd) < 89.5f) {
          EXPECT_NEAR(e.y, yd * kDeg, 1e-3f) << xd << " " << yd << " " << zd;
        }
      }
    }
  }
}

TEST(Quaternion, AngleAndFraction) {
  Vec4 id{0, 0, 0, 1};
  EXPECT_EQ(QuaternionAngle(id, id), 0.0f);
  EXPECT_EQ(QuaternionAngle({0, 0, 0, 0}, id), 0.0f);
  EXPECT_NEAR(QuaternionAngle(id, AxisAngle(0, 1, 0, 1.0f)), 0.5f, 1e-6f);
  for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) {
    Vec4 a = QuaternionFraction(id, t), b = QuaternionFraction({0, 0, 0, 0}, t);
    EXPECT_EQ(a.w, 1.0f);
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(b.w, 1.0f);
  }
  Vec4 half = QuaternionFraction(AxisAngle(1, 0, 0, 1.0f), 0.5f);
  Vec4 want = AxisAngle(1, 0, 0, 0.5f);
  EXPECT_NEAR(half.x, want.x, 1e-6f);
  EXPECT_NEAR(half.w, want.w, 1e-6f);
  // The negative form of the same rotation scales to the same result.
  Vec4 q = AxisAngle(1, 0, 0, 1.0f);
  Vec4 neg = QuaternionFraction({-q.x, -q.y, -q.z, -q.w}, 0.5f);
  EXPECT_NEAR(neg.x, want.x, 1e-6f);
  EXPECT_NEAR(neg.w, want.w, 1e-6f);
  // Any t keeps a unit quaternion, also for a non-unit input.
  for (float t : {0.0f, 0.25f, 1.0f}) {
    EXPECT_NEAR(Norm(QuaternionFraction({-0.4f, 0.2f, 0.1f, -0.9f}, t)), 1.0f, 1e-5f) << t;
    EXPECT_NEAR(Norm(QuaternionFraction({0.0f, 0.0f, 3.0f, 4.0f}, t)), 1.0f, 1e-5f) << t;
  }
}

TEST(Quaternion, SlerpEndsAndIdentity) {
  Vec4 a = AxisAngle(0, 1, 0, 1.2f), b = AxisAngle(1, 0, 0, 0.4f);
  Vec4 r0 = QuaternionSlerp(a, b, 0.0f), r1 = QuaternionSlerp(a, b, 1.0f);
  EXPECT_NEAR(Dot(r0, b), 1.0f, 1e-6f);
  EXPECT_NEAR(Dot(r1, a), 1.0f, 1e-6f);
  Vec4 same = QuaternionSlerp(b, b, 0.3f);
  EXPECT_EQ(same.x, b.x);
  EXPECT_EQ(same.w, b.w);
  Vec4 mid = QuaternionSlerp(AxisAngle(0, 0, 1, 1.0f), AxisAngle(0, 0, 1, 0.0f), 0.5f);
  Vec4 want = AxisAngle(0, 0, 1, 0.5f);
  EXPECT_NEAR(mid.z, want.z, 1e-6f);
  EXPECT_NEAR(mid.w, want.w, 1e-6f);
}

TEST(Quaternion, SlerpTakesTheShorterWayAndStaysUnit) {
  // b and -a' are 20 degrees apart; the long way round would pass 340.
  Vec4 a = AxisAngle(0, 0, 1, 0.2f), b = AxisAngle(0, 0, 1, -0.15f);
  Vec4 farA{-a.x, -a.y, -a.z, -a.w};
  for (float t = 0.0f; t <= 1.0001f; t += 0.125f) {
    Vec4 r = QuaternionSlerp(farA, b, t);
    EXPECT_NEAR(Norm(r), 1.0f, 1e-5f) << t;
    Vec4 expected = AxisAngle(0, 0, 1, -0.15f + 0.35f * t);
    EXPECT_NEAR(std::fabs(Dot(r, expected)), 1.0f, 1e-5f) << t;
  }
  // Nearly equal ends (the sine of the angle vanishes): no NaN, still unit.
  Vec4 c = AxisAngle(1, 1, 0, 1.0f), d = AxisAngle(1, 1, 0, 1.0f + 2e-6f);
  for (float t : {0.0f, 0.5f, 1.0f}) {
    Vec4 r = QuaternionSlerp(c, d, t);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.w));
    EXPECT_NEAR(Norm(r), 1.0f, 1e-6f);
    EXPECT_NEAR(Dot(r, c), 1.0f, 1e-6f);
    Vec4 rn = QuaternionSlerp({-c.x, -c.y, -c.z, -c.w}, d, t);
    EXPECT_NEAR(std::fabs(Dot(rn, c)), 1.0f, 1e-6f);
  }
}

TEST(Scalars, AbsMinMaxSanitize) {
  EXPECT_TRUE(std::signbit(FloatAbs(-0.0f)));
  EXPECT_EQ(FloatAbs(-2.5f), 2.5f);
  EXPECT_EQ(MinFloat(1, 2), 1);
  EXPECT_TRUE(std::signbit(MinFloat(0.0f, -0.0f)));   // equal: the second
  EXPECT_FALSE(std::signbit(MinFloatFirst(0.0f, -0.0f)));  // equal: the first
  EXPECT_FALSE(std::signbit(MaxFloat(0.0f, -0.0f)));  // equal: the first
  EXPECT_EQ(MaxFloat(1, 2), 2);
  struct ClampCase {
    float v, lo, hi, expected;
  };
  // In a reversed range (a file's limits) lo is tested first.
  for (const ClampCase& c : {ClampCase{-2, -1, 1, -1}, ClampCase{2, -1, 1, 1}, ClampCase{0.5f, -1, 1, 0.5f},
                             ClampCase{-1, -1, 1, -1}, ClampCase{0, 2, 1, 2}, ClampCase{3, 2, 1, 1}}) {
    EXPECT_EQ(ClampFloat(c.v, c.lo, c.hi), c.expected) << c.v << " in " << c.lo << ".." << c.hi;
  }
  EXPECT_TRUE(std::isnan(ClampFloat(std::numeric_limits<float>::quiet_NaN(), -1, 1)));
  Vec4 s = SanitizeVec4({1e38f, 2e38f, std::numeric_limits<float>::infinity(), -3});
  EXPECT_EQ(s.x, 1e38f);
  EXPECT_EQ(s.y, 0.0f);
  EXPECT_EQ(s.z, 0.0f);
  EXPECT_EQ(s.w, -3.0f);
  EXPECT_EQ(SanitizeVec4({std::numeric_limits<float>::quiet_NaN(), -2e38f, 0, 0}).x, 0.0f);
  EXPECT_EQ(SanitizeVec4({0, -2e38f, 0, 0}).y, 0.0f);
}

}  // namespace
