/*
 * Checks FbxVector4 and FbxVector2 arithmetic, geometry and comparison against exact results.
 * FbxVector4 geometry uses x, y and z only, and w is kept or set by fixed rules. Its == uses a
 * small tolerance and ignores w: a difference of 5e-7 passes and 2e-6 fails. Compare with
 * tolerance 0 compares bytes instead. FbxVector2 compares exactly. ExpectVec checks all four
 * components with EXPECT_DOUBLE_EQ, which allows a few units of rounding.
 */
#include "fbx/base/FbxVector2.h"
#include "fbx/base/FbxQuaternion.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/base/FbxVectorTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

void ExpectVec(const FbxVector4& v, double x, double y, double z, double w)
{
    EXPECT_DOUBLE_EQ(v[0], x);
    EXPECT_DOUBLE_EQ(v[1], y);
    EXPECT_DOUBLE_EQ(v[2], z);
    EXPECT_DOUBLE_EQ(v[3], w);
}

}  // namespace

TEST(FbxVector4Test, ConstructionAndArithmetic)
{
    // A default vector is all zeros, w included.
    ExpectVec(FbxVector4(), 0, 0, 0, 0);
    FbxVector3D v3;
    v3[0] = 1; v3[1] = 2; v3[2] = 3;
    // Building from three doubles sets w to 1.
    ExpectVec(FbxVector4(v3), 1, 2, 3, 1);

    FbxVector4 a(1, 2, 3, 4), b(2, 4, 8, 16);
    ExpectVec(a + b, 3, 6, 11, 20);
    ExpectVec(a - b, -1, -2, -5, -12);
    // Vector * and / work per component, not as dot products.
    ExpectVec(a * b, 2, 8, 24, 64);
    // 8 / 3 is not exact, which is why ExpectVec uses EXPECT_DOUBLE_EQ.
    ExpectVec(b / a, 2, 2, 8.0 / 3.0, 4);
    ExpectVec(a + 1.0, 2, 3, 4, 5);
    ExpectVec(a * 2.0, 2, 4, 6, 8);
    ExpectVec(b / 4.0, 0.5, 1, 2, 4);
    ExpectVec(-a, -1, -2, -3, -4);
    FbxVector4 c(a);
    c -= 1.0;
    ExpectVec(c, 0, 1, 2, 3);
    // (0, 1, 2, 3) divided per component by (1, 1, 2, 3) gives (0, 1, 1, 1).
    c /= FbxVector4(1, 1, 2, 3);
    ExpectVec(c, 0, 1, 1, 1);
}

TEST(FbxVector4Test, GeometryUsesThreeComponents)
{
    FbxVector4 a(1, 2, 3, 100), b(4, 5, 6, -100);
    // w is left out: 4 + 10 + 18 = 32, and 1 + 4 + 9 = 14, even though w is 100.
    EXPECT_EQ(a.DotProduct(b), 32.0);
    EXPECT_EQ(a.SquareLength(), 14.0);
    EXPECT_EQ(a.Length(), std::sqrt(14.0));
    // b - a is (3, 3, 3) in xyz, so the distance is sqrt 27.
    EXPECT_EQ(a.Distance(b), std::sqrt(27.0));
    // The cross product always sets w to 1.
    ExpectVec(a.CrossProduct(b), -3, 6, -3, 1);
    // x cross y is z, and w is 1 even though both inputs have w 0.
    ExpectVec(FbxVector4(1, 0, 0, 0).CrossProduct(FbxVector4(0, 1, 0, 0)), 0, 0, 1, 1);

    FbxVector4 n(3, 0, 4, 7);
    // The length of xyz is 5, so (3, 0, 4) becomes (0.6, 0, 0.8) and w stays 7.
    n.Normalize();
    ExpectVec(n, 0.6, 0, 0.8, 7);
    FbxVector4 z(0, 0, 0, 5);
    // A zero xyz is left as it is rather than divided by zero.
    z.Normalize();
    ExpectVec(z, 0, 0, 0, 5);
    FbxVector4 nan(kNaN, 1, 1, 1);
    // The NaN spreads through the length into the other components.
    nan.Normalize();
    EXPECT_TRUE(std::isnan(nan[1]));
}

TEST(FbxVector4Test, EqualWithinIncludesTheTolerance)
{
    // The tolerance is inclusive: |1 - 1.5| = 0.5 counts as equal with tolerance 0.5. A NaN is
    // unequal at any tolerance.
    EXPECT_TRUE(FbxEqualWithin(1.0, 1.5, 0.5));
    EXPECT_FALSE(FbxEqualWithin(1.0, 1.5, 0.4));
    EXPECT_TRUE(FbxEqualWithin(1.5, 1.0, 0.5));
    EXPECT_FALSE(FbxEqualWithin(std::nan(""), 1.0, 1e300));
    // Vector equality is exact: a NaN component is never equal.
    FbxVector3D a{{1.0, std::nan(""), 3.0}};
    EXPECT_FALSE(a == a);
}

TEST(FbxVector4Test, CompareToleranceAndBytes)
{
    // w is ignored by the comparison.
    EXPECT_TRUE(FbxVector4(1, 2, 3, 0) == FbxVector4(1, 2, 3, 1));
    EXPECT_TRUE(FbxVector4(1, 2, 3, 0) == FbxVector4(1, 2 + 5e-7, 3, 0));
    EXPECT_TRUE(FbxVector4(1, 2, 3, 0) != FbxVector4(1, 2, 3 + 2e-6, 0));
    // A NaN difference does not count as a difference.
    EXPECT_EQ(FbxVector4(kNaN, 0, 0, 0).Compare(FbxVector4(1, 0, 0, 0), 1e-6), 0);
    // Tolerance 0 compares bytes: -0.0 differs from 0.0.
    EXPECT_NE(FbxVector4(-0.0, 0, 0, 0).Compare(FbxVector4(0.0, 0, 0, 0), 0.0), 0);
    // The byte comparison covers xyz only, so w 9 against w 0 still gives 0.
    EXPECT_EQ(FbxVector4(1, 2, 3, 9).Compare(FbxVector4(1, 2, 3, 0), 0.0), 0);
    // The result is only a sign, -1 or 1, and swapping the arguments negates it.
    int c = FbxVector4(1, 0, 0, 0).Compare(FbxVector4(2, 0, 0, 0), 0.0);
    EXPECT_TRUE(c == -1 || c == 1);
    EXPECT_EQ(FbxVector4(1, 0, 0, 0).Compare(FbxVector4(2, 0, 0, 0), 0.0),
              -FbxVector4(2, 0, 0, 0).Compare(FbxVector4(1, 0, 0, 0), 0.0));
}

TEST(FbxVector4Test, IsZeroAndFixIncorrectValue)
{
    EXPECT_TRUE(FbxVector4(0, 0, 0, 0).IsZero(4));
    // IsZero compares bits, so -0.0 is not zero.
    EXPECT_FALSE(FbxVector4(-0.0, 0, 0, 0).IsZero(4));
    // The count limits how many components are read, so w is skipped with 3.
    EXPECT_TRUE(FbxVector4(0, 0, 0, 1).IsZero(3));
    EXPECT_FALSE(FbxVector4(0, 0, 0, 1).IsZero(4));
    EXPECT_FALSE(FbxVector4(0, 0, 0, 1).IsZero(9));  // counts above 4 read four

    FbxVector4 v(kNaN, kInf, -kInf, kNaN);
    // NaN and infinities in xyz become 0; w is left untouched.
    v.FixIncorrectValue();
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 0.0);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_TRUE(std::isnan(v[3]));
    // The largest finite doubles are valid and are kept.
    FbxVector4 ok(1.7976931348623157e308, -1.7976931348623157e308, 5, 0);
    ok.FixIncorrectValue();
    ExpectVec(ok, 1.7976931348623157e308, -1.7976931348623157e308, 5, 0);
}

TEST(FbxVector4Test, AxisAlignmentInEulerAngle)
{
    // out's w of 42 must survive every call below.
    FbxVector4 out(7, 7, 7, 42);
    FbxVector4 o(1, 1, 1, 1);
    // Directions are taken from o: (2, 1, 1) minus o is the x axis. Identical directions need no
    // rotation.
    EXPECT_TRUE(FbxVector4::AxisAlignmentInEulerAngle(o, FbxVector4(2, 1, 1), FbxVector4(2, 1, 1), out));
    ExpectVec(out, 0, 0, 0, 42);
    // (-5, 1, 1) minus o points along -x, which is a 180 degree turn about X.
    EXPECT_TRUE(FbxVector4::AxisAlignmentInEulerAngle(o, FbxVector4(2, 1, 1), FbxVector4(-5, 1, 1), out));
    ExpectVec(out, 180, 0, 0, 42);
    // X axis onto Y axis: 90 degrees about Z.
    EXPECT_TRUE(FbxVector4::AxisAlignmentInEulerAngle(o, FbxVector4(3, 1, 1), FbxVector4(1, 4, 1), out));
    EXPECT_NEAR(out[0], 0, 1e-9);
    EXPECT_NEAR(out[1], 0, 1e-9);
    EXPECT_NEAR(out[2], 90, 1e-9);
    EXPECT_EQ(out[3], 42);
}

TEST(FbxVector4Test, EulerFromQuaternion)
{
    FbxVector4 v(9, 9, 9, 9);
    // A quaternion of 90 degrees about z gives Euler (0, 0, 90), and w is set to 0.
    v.SetEulerFromQuaternion(FbxQuaternion(FbxVector4(0, 0, 1, 0), 90.0));
    EXPECT_NEAR(v[0], 0, 1e-12);
    EXPECT_NEAR(v[1], 0, 1e-12);
    EXPECT_NEAR(v[2], 90, 1e-12);
    EXPECT_EQ(v[3], 0.0);
    // -30 degrees about x gives -30 in the X slot.
    v.SetEulerFromQuaternion(FbxQuaternion(FbxVector4(1, 0, 0, 0), -30.0));
    EXPECT_NEAR(v[0], -30, 1e-12);
}

TEST(FbxVector2Test, ArithmeticAndExactComparison)
{
    FbxVector2 a(1, 2), b(3, 4);
    EXPECT_TRUE(a + b == FbxVector2(4, 6));
    EXPECT_TRUE(b - a == FbxVector2(2, 2));
    EXPECT_TRUE(a * b == FbxVector2(3, 8));
    EXPECT_TRUE(b / a == FbxVector2(3, 2));
    EXPECT_TRUE(a * 2.0 == FbxVector2(2, 4));
    EXPECT_TRUE(a / 2.0 == FbxVector2(0.5, 1));
    EXPECT_TRUE(-a == FbxVector2(-1, -2));
    EXPECT_EQ(a.DotProduct(b), 11.0);
    EXPECT_EQ(b.SquareLength(), 25.0);
    EXPECT_EQ(b.Length(), 5.0);
    EXPECT_EQ(a.Distance(b), std::sqrt(8.0));
    // No tolerance, unlike FbxVector4.
    EXPECT_FALSE(FbxVector2(1, 2) == FbxVector2(1, 2 + 2.5e-7));
    EXPECT_TRUE(FbxVector2(1, 2) != FbxVector2(1, 2 + 2.5e-7));

    FbxVector2 n(3, 4);
    n.Normalize();
    // (3, 4) has length 5, and the exact comparison still matches (0.6, 0.8).
    EXPECT_TRUE(n == FbxVector2(0.6, 0.8));
    FbxVector2 z;
    // A zero vector is left at zero by Normalize.
    z.Normalize();
    EXPECT_TRUE(z.IsZero());
    // With count 2, the -0.0 in y fails the bit test; count 1 reads x only.
    EXPECT_FALSE(FbxVector2(0, -0.0).IsZero(2));
    EXPECT_TRUE(FbxVector2(0, -0.0).IsZero(1));
    FbxVector2 f(kNaN, -kInf);
    // NaN and -inf become 0.
    f.FixIncorrectValue();
    EXPECT_TRUE(f == FbxVector2(0, 0));
}
