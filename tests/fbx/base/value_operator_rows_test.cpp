// One row per value operator that no other test runs: quaternion, vector,
// matrix and string operators, each checked against the rule it follows.
#include "fbx/base/FbxMatrix.h"
#include "fbx/base/FbxQuaternion.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxVector2.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/base/FbxVectorTypes.h"

#include <gtest/gtest.h>

#include <functional>

namespace value_operator_rows_test {

TEST(ValueOperatorRows, EachOperatorFollowsItsRule)
{
    const FbxQuaternion q(1, 2, 3, 4);
    const FbxQuaternion p(0.5, -1, 0, 2);
    const struct
    {
        const char* operation;
        std::function<bool()> holds;
    } rows[] = {
        {"FbxQuaternion::operator- subtracts component-wise", [&] { return q - p == FbxQuaternion(0.5, 3, 3, 2); }},
        {"FbxQuaternion::operator-= subtracts in place",
         [&] {
             FbxQuaternion r = q;
             r -= p;
             return r == q - p;
         }},
        {"FbxQuaternion::operator*= is the Hamilton product",
         [&] {
             FbxQuaternion r = q;
             r *= p;
             return r == q * p && !(r == p * q);
         }},
        {"FbxQuaternion::operator/= multiplies by the inverse",
         [&] {
             FbxQuaternion r = q * p;
             r /= p;
             return r == q;
         }},
        {"FbxVector2 scalar + and - apply to both components",
         [] { return FbxVector2(1, -2) + 0.5 == FbxVector2(1.5, -1.5) && FbxVector2(1, -2) - 1 == FbxVector2(0, -3); }},
        {"FbxVector2 scalar += and -= apply in place",
         [] {
             FbxVector2 v(1, -2);
             v += 2;
             const bool added = v == FbxVector2(3, 0);
             v -= 0.5;
             return added && v == FbxVector2(2.5, -0.5);
         }},
        {"FbxVector2::operator[] gives each component for writing",
         [] {
             FbxVector2 v(1, 2);
             v[0] = 5;
             v[1] += 1;
             return v == FbxVector2(5, 3);
         }},
        {"FbxVector4 scalar - applies to all four",
         [] { return FbxVector4(1, 2, 3, 4) - 1 == FbxVector4(0, 1, 2, 3); }},
        {"FbxVector4 = three doubles sets w to 1",
         [] {
             FbxVector3D three;
             three[0] = 7;
             three[1] = 8;
             three[2] = 9;
             FbxVector4 v(0, 0, 0, 5);
             v = three;
             return v == FbxVector4(7, 8, 9, 1);
         }},
        {"FbxVector4 = four doubles copies all four",
         [] {
             FbxVector4D four;
             for (int i = 0; i < 4; ++i) four[i] = i + 0.5;
             FbxVector4 v;
             v = four;
             return v == FbxVector4(0.5, 1.5, 2.5, 3.5);
         }},
        {"FbxMatrix::operator!= compares with tolerance 1e-6",
         [] {
             FbxMatrix a;
             FbxMatrix b;
             b.SetRow(3, FbxVector4(1e-8, 0, 0, 1));
             FbxMatrix c;
             c.SetRow(3, FbxVector4(0.5, 0, 0, 1));
             return !(a != b) && a != c;
         }},
        {"FbxString::operator=(float) writes %f text",
         [] {
             FbxString s("old");
             s = 1.5f;
             return s == FbxString("1.500000");
         }},
        {"FbxString::operator+=(double) appends %f text",
         [] {
             FbxString s("x=");
             s += -0.25;
             return s == FbxString("x=-0.250000");
         }},
    };
    for (const auto& row : rows) EXPECT_TRUE(row.holds()) << row.operation;
}

}  // namespace value_operator_rows_test
