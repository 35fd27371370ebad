/*
 * Touches the path, CP932 text, aligned array and rotation headers once each: five pushes leave
 * the array at capacity 8, and an Euler matrix converts back to its angles.
 */
#include <gtest/gtest.h>

#include "core/AlignedArray.h"
#include "core/Paths.h"
#include "core/RotationMath.h"
#include "core/TextConvert.h"

using namespace VELDRUN;

TEST(FoundationSmoke, StringsArraysPaths) {
  WideString s(u"a/b.c/model.PMX");
  EXPECT_TRUE(ToLowerAscii(PathExtension(s)) == u".pmx");
  EXPECT_TRUE(PathRemoveExtension(WideString(u"x.d/file")) == u"x.d/file");
  EXPECT_TRUE(WideToUtf8(Cp932ToWide("\x89\x45\x98\x72", 4)) == "右腕");
  AlignedArray<int> a;
  for (int i = 0; i < 5; ++i) a.PushBack(i);
  EXPECT_EQ(a.capacity, 8u);
  Matrix3 m;
  EulerToMatrix3(m, 0.1f, 0.2f, 0.3f);
  Vec4 e = MatrixToEulerXYZ(m);
  EXPECT_NEAR(e.x, 0.1f, 1e-5);
  EXPECT_NEAR(e.z, 0.3f, 1e-5);
}
