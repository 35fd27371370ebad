// The handedness conversions of the joint, rigid-body and IK-limit records.
#include <gtest/gtest.h>

#include <cmath>

#include "mmd/model/RecordHandedness.h"

using namespace VELDRUN;

TEST(RecordHandedness, LimitsAndRotations) {
  Vec4 lo{-0.5f, -0.1f, -0.2f, 0}, up{0.5f, 0.3f, 0.2f, 0};
  ConvertRotationLimitRange(lo, up);
  EXPECT_EQ(lo.x, -0.5f);
  EXPECT_EQ(lo.y, -0.3f);
  EXPECT_EQ(lo.z, -0.2f);
  EXPECT_EQ(up.x, 0.5f);
  EXPECT_EQ(up.y, 0.1f);
  EXPECT_EQ(up.z, 0.2f);
  Vec4 tlo{-1, -2, -3, 0}, tup{1, 2, 4, 0};
  ConvertTranslationLimitRange(tlo, tup);
  EXPECT_EQ(tlo.z, -4);
  EXPECT_EQ(tup.z, 3);
  float r[3] = {0.1f, 0, 0.3f};
  Vec4 body = ConvertRigidBodyRotation(r);
  EXPECT_EQ(body.x, -0.1f);
  EXPECT_FALSE(std::signbit(body.y));
  EXPECT_EQ(body.z, 0.3f);
}
