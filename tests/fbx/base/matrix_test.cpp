/*
 * Checks FbxMatrix, the general 4x4 double matrix, against FbxAffineMatrix and against its own
 * algebra. Conversions between the two types are compared byte for byte over 128 bytes (16
 * doubles), so even a lost -0.0 would show. Inverse is checked on 200 random diagonally dominant
 * matrices, on singular inputs and on a projective one. The product order is pinned down with a
 * diagonal factor. The later tests cover projective point transforms, the look-at setters, and the
 * decomposition of a matrix into translation, rotation, shearing, scale and sign.
 */
#include "fbx/base/FbxMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

TEST(FbxMatrixTest, AffineRoundTripKeepsBits)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    FbxAffineMatrix a;
    for (int i = 0; i < 16; ++i) a.Buffer()[i] = d(rng);
    // A -0.0 element makes the byte comparisons fail if a conversion normalizes the sign.
    a.Buffer()[5] = -0.0;
    FbxMatrix m(a);
    EXPECT_EQ(std::memcmp(m.Buffer(), a.Buffer(), 128), 0);
    FbxMatrix n;
    n = a;
    EXPECT_EQ(std::memcmp(n.Buffer(), a.Buffer(), 128), 0);
    FbxAffineMatrix back;
    std::memcpy(back.Buffer(), m.Buffer(), 128);
    EXPECT_EQ(back.Compare(a, 0.0), 0);
    EXPECT_TRUE(m == a);
    // Changing one element breaks equality, so == looks at every element.
    m[1][2] += 1.0;
    EXPECT_TRUE(m != a);

    // Both types built from the same translation, rotation and scale must produce identical bits.
    FbxMatrix trs(FbxVector4(1, 2, 3), FbxVector4(10, 20, 30), FbxVector4(2, 2, 2));
    FbxAffineMatrix atrs(FbxVector4(1, 2, 3), FbxVector4(10, 20, 30), FbxVector4(2, 2, 2));
    EXPECT_EQ(std::memcmp(trs.Buffer(), atrs.Buffer(), 128), 0);
    FbxQuaternion q(FbxVector4(1, 1, 0, 0), 33);
    FbxMatrix tqs(FbxVector4(1, 2, 3), q, FbxVector4(2, 2, 2));
    FbxAffineMatrix atqs(FbxVector4(1, 2, 3), q, FbxVector4(2, 2, 2));
    EXPECT_EQ(std::memcmp(tqs.Buffer(), atqs.Buffer(), 128), 0);
}

TEST(FbxMatrixTest, InverseOfRandomWellConditionedMatrices)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> d(-1, 1);
    for (int n = 0; n < 200; ++n) {
        FbxMatrix m;
        // Diagonally dominant in a random permutation, so every pivot path runs.
        int perm[4] = {0, 1, 2, 3};
        std::shuffle(perm, perm + 4, rng);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m[r][c] = d(rng) + (c == perm[r] ? (d(rng) < 0 ? -4.0 : 4.0) : 0.0);
        FbxMatrix x = m.Inverse();
        FbxMatrix left = x * m, right = m * x;
        // Both x*m and m*x must be within 1e-13 of the identity.
        EXPECT_EQ(left.Compare(FbxMatrix(), 1e-13), 0) << n;
        EXPECT_EQ(right.Compare(FbxMatrix(), 1e-13), 0) << n;
    }
}

TEST(FbxMatrixTest, SingularAndProjectiveInverses)
{
    FbxMatrix zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Each singular input inverts to the identity.
    EXPECT_EQ(zero.Inverse().Compare(FbxMatrix(), 0.0), 0);
    // Rank 3: two equal rows meet a zero pivot.
    FbxMatrix rank3(1, 2, 3, 4, 2, 1, 0, 1, 1, 2, 3, 4, 0, 0, 1, 2);
    EXPECT_EQ(rank3.Inverse().Compare(FbxMatrix(), 0.0), 0);
    // A zero first row.
    FbxMatrix row0(0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 9, 2, 0, 1, 1);
    EXPECT_EQ(row0.Inverse().Compare(FbxMatrix(), 0.0), 0);

    // A projective column 3 is inverted in full.
    FbxMatrix p(2, 0, 0, 0.5, 0, 3, 0, 0, 0, 0, 4, 1, 1, 2, 3, 5);
    FbxMatrix inv = p.Inverse();
    EXPECT_EQ((inv * p).Compare(FbxMatrix(), 1e-14), 0);
    // The inverse has a non-zero [0][3] entry, so column 3 is inverted as it stands rather than
    // assumed to be (0,0,0,1).
    EXPECT_NE(inv[0][3], 0.0);
}

TEST(FbxMatrixTest, ProductAndElementwise)
{
    FbxMatrix a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    FbxMatrix b(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5);
    // a*b applies b first: rows of b times a.
    FbxMatrix c = a * b;
    // Because b is diagonal, c[r][k] equals b[r][r]*a[r][k]. For example, c[3][0] is 5*13 = 65 and
    // c[1][1] is 3*6 = 18.
    EXPECT_EQ(c[0][0], 2.0);
    EXPECT_EQ(c[1][1], 18.0);
    EXPECT_EQ(c[3][3], 80.0);
    EXPECT_EQ(c[3][0], 65.0);
    FbxMatrix c2(a);
    c2 *= b;
    EXPECT_EQ(c2.Compare(c, 0.0), 0);
    FbxMatrix sum = a + b;
    // 16 + 5 gives 21. Below, the transpose moves a[3][0] (13) to [0][3].
    EXPECT_EQ(sum[3][3], 21.0);
    EXPECT_EQ((sum - b).Compare(a, 0.0), 0);
    EXPECT_EQ((a * 2.0)[2][3], 24.0);
    EXPECT_EQ((-a)[0][1], -2.0);
    EXPECT_EQ(a.Transpose()[0][3], 13.0);
    a.SetColumn(1, FbxVector4(-1, -2, -3, -4));
    EXPECT_EQ(a.GetColumn(1)[3], -4.0);
    // Get(3, 1) reads row 3 of column 1, the same element as GetColumn(1)[3].
    EXPECT_EQ(a.Get(3, 1), -4.0);
    a.Set(0, 0, 42.0);
    EXPECT_EQ(a.GetRow(0)[0], 42.0);
    // Zero translation and rotation with scale (2,3,4) give a determinant of 2*3*4 = 24.
    EXPECT_EQ(FbxMatrix(FbxVector4(), FbxVector4(), FbxVector4(2, 3, 4)).Determinant(), 24.0);
}

TEST(FbxMatrixTest, ProjectivePointTransform)
{
    // Row 3 is zero, so the input w (123) is ignored and w' is z = 2. Dividing (2,4,2,2) by 2
    // gives (1,2,1,1).
    FbxMatrix m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);  // w' = z
    FbxVector4 p = m.TransformPointProjective(FbxVector4(2, 4, 2, 123));
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 2.0);
    EXPECT_EQ(p[2], 1.0);
    EXPECT_EQ(p[3], 1.0);
    FbxVector4 q = m.TransformPointProjective(FbxVector4(1, 1, 0, 1));
    // z = 0 makes w' zero, and the division gives a non-finite result.
    EXPECT_FALSE(std::isfinite(q[0]));
}

TEST(FbxMatrixTest, LookAt)
{
    FbxMatrix m;
    // With the eye on +z looking at the origin, the rotation rows are the identity and the
    // translation is (-0, -0, -10).
    m.SetLookAtReversed(FbxVector4(0, 0, 10), FbxVector4(0, 0, 0), FbxVector4(0, 1, 0));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[r][c], r == c ? 1.0 : 0.0) << r << c;
    EXPECT_TRUE(std::signbit(m[3][0]) && m[3][0] == 0.0);
    EXPECT_TRUE(std::signbit(m[3][1]) && m[3][1] == 0.0);
    EXPECT_EQ(m[3][2], -10.0);
    EXPECT_EQ(m[3][3], 1.0);

    FbxMatrix a, b, c;
    a.SetLookAt(FbxVector4(1, 2, 3), FbxVector4(4, 6, 3), FbxVector4(0, 0, 1));
    b.SetLookAtForward(FbxVector4(1, 2, 3), FbxVector4(3, 4, 0), FbxVector4(0, 0, 1));
    c.SetLookAtBackward(FbxVector4(1, 2, 3), FbxVector4(-3, -4, 0), FbxVector4(0, 0, 1));
    EXPECT_EQ(a.Compare(b, 0.0), 0);
    EXPECT_EQ(a.Compare(c, 1e-15), 0);  // -F can carry -0.0 components
    // The view direction (3,4,0) has length 5, so column 2 holds 0.6 and 0.8.
    EXPECT_DOUBLE_EQ(a[0][2], 0.6);
    EXPECT_DOUBLE_EQ(a[1][2], 0.8);
    // The eye maps to the origin.
    FbxVector4 e = a.TransformPointProjective(FbxVector4(1, 2, 3));
    EXPECT_NEAR(e.Length(), 0.0, 1e-15);
}

TEST(FbxMatrixTest, GetElements)
{
    FbxVector4 t(1, 2, 3), r(10, 20, 30), s(2, 3, 4);
    FbxMatrix m(t, r, s);
    FbxVector4 ot, orr, sh, os;
    double sign = 0.0;
    // The matrix splits into translation, rotation, shearing, scale and a determinant sign. For a
    // pure translation-rotation-scale input, shearing comes out as zero.
    m.GetElements(ot, orr, sh, os, sign);
    EXPECT_EQ(sign, 1.0);
    EXPECT_EQ(ot[3], 1.0);
    EXPECT_EQ(ot.Compare(t, 1e-15), 0);
    EXPECT_EQ(orr.Compare(r, 1e-12), 0);
    EXPECT_EQ(os.Compare(s, 1e-12), 0);
    EXPECT_EQ(sh.Compare(FbxVector4(0, 0, 0), 1e-14), 0);

    FbxMatrix mirrored(FbxVector4(), r, FbxVector4(-1, -1, -1));
    FbxQuaternion q;
    mirrored.GetElements(ot, q, sh, os, sign);
    // A negative scale makes the sign -1. The quaternion it returns still rebuilds the Euler
    // angles (10,20,30).
    EXPECT_EQ(sign, -1.0);
    FbxAffineMatrix check;
    check.SetQuaternionPart(q);
    EXPECT_EQ(check.RotationPartToEuler().Compare(r, 1e-12), 0);

    // A zero determinant leaves the sign untouched.
    FbxMatrix flat(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    sign = 7.0;
    flat.GetElements(ot, orr, sh, os, sign);
    EXPECT_EQ(sign, 7.0);
}
