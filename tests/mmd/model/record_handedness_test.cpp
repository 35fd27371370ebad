// The handedness conversions of the joint, rigid-body and IK-limit records.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "mmd/model/RecordHandedness.h"

using namespace VELDRUN;

namespace record_handedness_test {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Bit for bit, so that a negative zero is told from a positive one.
void ExpectSameBits(const Vec4& got, const Vec4& want, const char* what) {
  EXPECT_EQ(Bits(got.x), Bits(want.x)) << what << " x";
  EXPECT_EQ(Bits(got.y), Bits(want.y)) << what << " y";
  EXPECT_EQ(Bits(got.z), Bits(want.z)) << what << " z";
  EXPECT_EQ(Bits(got.w), Bits(want.w)) << what << " w";
}

}  // namespace record_handedness_test

using namespace record_handedness_test;

TEST(RecordHandedness, LimitRanges) {
  const struct {
    const char* what;
    void (*convert)(Vec4& lower, Vec4& upper);
    Vec4 lower, upper, wantLower, wantUpper;
  } cases[] = {
      {"rotation limits", ConvertRotationLimitRange, {-0.5f, -0.1f, -0.2f, 0}, {0.5f, 0.3f, 0.2f, 0},
       {-0.5f, -0.3f, -0.2f, 0}, {0.5f, 0.1f, 0.2f, 0}},
      // A zero mirrored stays +0.
      {"rotation limits at zero", ConvertRotationLimitRange, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"translation limits", ConvertTranslationLimitRange, {-1, -2, -3, 0}, {1, 2, 4, 0}, {-1, -2, -4, 0},
       {1, 2, 3, 0}},
      {"translation limits at zero", ConvertTranslationLimitRange, {-1, -2, 0, 0}, {1, 2, 0, 0}, {-1, -2, 0, 0},
       {1, 2, 0, 0}},
  };
  for (const auto& c : cases) {
    Vec4 lower = c.lower, upper = c.upper;
    c.convert(lower, upper);
    ExpectSameBits(lower, c.wantLower, c.what);
    ExpectSameBits(upper, c.wantUpper, c.what);
  }
}

// The readers turn every rigid body's and joint's rotation with these: X
// and Y negated, a zero (of either sign) in X or Y becoming +0, Z and its
// sign kept, w 0.
TEST(RecordHandedness, RigidBodyAndJointRotations) {
  const struct {
    const char* what;
    Vec4 (*convert)(const float r[3]);
    float in[3];
    Vec4 want;
  } cases[] = {
      {"rigid body", ConvertRigidBodyRotation, {0.1f, 0, 0.3f}, {-0.1f, 0, 0.3f, 0}},
      {"rigid body, negative zeros", ConvertRigidBodyRotation, {-0.0f, -0.0f, -0.0f}, {0, 0, -0.0f, 0}},
      {"rigid body, negative angles", ConvertRigidBodyRotation, {-1.5f, -2.5f, -3.5f}, {1.5f, 2.5f, -3.5f, 0}},
      {"joint", ConvertJointRotation, {0.25f, -0.75f, 1}, {-0.25f, 0.75f, 1, 0}},
      {"joint, negative zeros", ConvertJointRotation, {-0.0f, 0, -0.0f}, {0, 0, -0.0f, 0}},
  };
  for (const auto& c : cases) ExpectSameBits(c.convert(c.in), c.want, c.what);
}
