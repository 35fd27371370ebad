// One row per value operator that no other test runs: quaternion, vector,
// matrix and string operators, each checked against the rule it follows.
#include "fbx/base/FbxMatrix.h"
#include "fbx/base/FbxQuaternion.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxVector2.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/base/FbxVectorTypes.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

namespace value_operator_rows_test {

using VELDRUN::Testing::RunRows;

// Each row pairs a description of the rule with a lambda that checks it, and RunRows takes the
// whole list.
TEST(ValueOperatorRows, EachOperatorFollowsItsRule)
{
    // The rows capture q and p by reference; they are const, so no row can change the values
    // another row sees.
    const FbxQuaternion q(1, 2, 3, 4);
    const FbxQuaternion p(0.5, -1, 0, 2);
    RunRows({
        {"FbxQuaternion::operator- subtracts component-wise", [&] { EXPECT_EQ(q - p, FbxQuaternion(0.5, 3, 3, 2)); }},
        {"FbxQuaternion::operator-= subtracts in place",
         [&] {
             FbxQuaternion r = q;
             r -= p;
             // The result is checked against binary minus, so the two forms must agree.
             EXPECT_EQ(r, q - p);
         }},
        {"FbxQuaternion::operator*= is the Hamilton product",
         [&] {
             FbxQuaternion r = q;
             r *= p;
             EXPECT_EQ(r, q * p);
             // The Hamilton product is not commutative, so the reversed order must differ. This
             // catches a *= that multiplies on the wrong side.
             EXPECT_NE(r, p * q);
         }},
        {"FbxQuaternion::operator/= multiplies by the inverse",
         [&] {
             // Dividing q * p by p on the right must give back q under the quaternion's
             // operator==.
             FbxQuaternion r = q * p;
             r /= p;
             EXPECT_EQ(r, q);
         }},
        {"FbxVector2 scalar + and - apply to both components",
         [] {
             // A scalar applies to each component: (1, -2) + 0.5 gives (1.5, -1.5).
             EXPECT_EQ(FbxVector2(1, -2) + 0.5, FbxVector2(1.5, -1.5));
             EXPECT_EQ(FbxVector2(1, -2) - 1, FbxVector2(0, -3));
         }},
        {"FbxVector2 scalar += and -= apply in place",
         [] {
             FbxVector2 v(1, -2);
             // Starting from (1, -2), += 2 gives (3, 0), then -= 0.5 gives (2.5, -0.5).
             v += 2;
             EXPECT_EQ(v, FbxVector2(3, 0));
             v -= 0.5;
             EXPECT_EQ(v, FbxVector2(2.5, -0.5));
         }},
        {"FbxVector2::operator[] gives each component for writing",
         [] {
             FbxVector2 v(1, 2);
             v[0] = 5;
             v[1] += 1;
             EXPECT_EQ(v, FbxVector2(5, 3));
         }},
        {"FbxVector4 scalar - applies to all four", [] { EXPECT_EQ(FbxVector4(1, 2, 3, 4) - 1, FbxVector4(0, 1, 2, 3)); }},
        {"FbxVector4 = three doubles sets w to 1",
         [] {
             FbxVector3D three;
             three[0] = 7;
             three[1] = 8;
             three[2] = 9;
             // w starts at 5, so the check shows that assigning three doubles replaces it with 1
             // instead of keeping it.
             FbxVector4 v(0, 0, 0, 5);
             v = three;
             EXPECT_EQ(v, FbxVector4(7, 8, 9, 1));
         }},
        {"FbxVector4 = four doubles copies all four",
         [] {
             FbxVector4D four;
             for (int i = 0; i < 4; ++i) four[i] = i + 0.5;
             FbxVector4 v;
             v = four;
             EXPECT_EQ(v, FbxVector4(0.5, 1.5, 2.5, 3.5));
         }},
        {"FbxMatrix::operator!= compares with tolerance 1e-6",
         [] {
             FbxMatrix a;
             FbxMatrix b;
             // b differs from the default matrix by 1e-8, inside the tolerance; c differs by 0.5,
             // outside it.
             b.SetRow(3, FbxVector4(1e-8, 0, 0, 1));
             FbxMatrix c;
             c.SetRow(3, FbxVector4(0.5, 0, 0, 1));
             // PrintToString puts both matrices in the failure message.
             EXPECT_FALSE(a != b) << testing::PrintToString(a) << " against " << testing::PrintToString(b);
             EXPECT_NE(a, c);
         }},
        {"FbxString::operator=(float) writes %f text",
         [] {
             FbxString s("old");
             // Assigning a float replaces the old text with printf %f output, which has six
             // decimals.
             s = 1.5f;
             EXPECT_EQ(s, FbxString("1.500000"));
         }},
        {"FbxString::operator+=(double) appends %f text",
         [] {
             FbxString s("x=");
             // A double is appended as %f text after the existing "x=".
             s += -0.25;
             EXPECT_EQ(s, FbxString("x=-0.250000"));
         }},
    });
}

}  // namespace value_operator_rows_test
