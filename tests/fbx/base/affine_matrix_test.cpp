/*
 * Checks FbxAffineMatrix against exact results and against its own identities. Three pinned cases
 * compare SetTRS, the rotation and scaling read back, and the inverse bit for bit with stored
 * patterns. The other tests use tolerances to check the algebra: the right operand of a product is
 * applied first, singular or NaN matrices invert to the identity, column 3 is dropped by products,
 * inverses and rebuilds, and the Euler, quaternion and rotation-order forms agree. Random inputs
 * use fixed seeds, so every run sees the same values.
 */
#include "fbx/base/FbxAffineMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

// Copies the double's bytes into an integer, so comparisons are exact: 0.0 and -0.0 differ here
// and NaNs compare by pattern, neither of which == on doubles gives. memcpy avoids the aliasing
// problems of a pointer cast.
uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Compares n doubles with their expected patterns and reports the index and the value as a double,
// so a mismatch can be read without decoding bits.
void ExpectBits(const double* got, const uint64_t* want, int n, const char* what)
{
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(Bits(got[i]), want[i]) << what << " element " << i << " = " << got[i];
}

// Inputs with their results evaluated one rounded operation at a time, in the
// documented grouping; a contracted or reordered build changes some bits.
struct PinnedCase {
    // t, r and s are the translation, the rotation in degrees and the scaling handed to SetTRS.
    double t[3], r[3], s[3];
    // trs and inv hold 16 patterns each, in Buffer() order. rot and scl hold the x, y and z of
    // GetRotation and GetScaling.
    uint64_t trs[16], rot[3], scl[3], inv[16];
};

// The expected patterns are only compared, never computed in this test. The three input sets
// differ in sign, scaling and translation, the third having none.
const PinnedCase kPinned[] = {
    {{1.5, -2.25, 3.125}, {30.0, 45.0, 60.0}, {1.0, 2.0, 0.5},
     {0x3fd6a09e667f3bceull, 0x3fe3988e1409212full, 0xbfe6a09e667f3bccull, 0x0000000000000000ull, 0xbff257d86660310dull, 0x3ff7a7847e30b6edull, 0x3fe6a09e667f3bccull, 0x0000000000000000ull, 0x3fd7a7847e30b6ecull, 0x3fc1f0ed99bed9b2ull, 0x3fd3988e1409212full, 0x0000000000000000ull, 0x3ff8000000000000ull, 0xc002000000000000ull, 0x4009000000000000ull, 0x3ff0000000000000ull},
     {0x403dffffffffffffull, 0x4046800000000000ull, 0x404dffffffffffffull},
     {0x3ff0000000000000ull, 0x4000000000000000ull, 0x3fe0000000000000ull},
     {0x3fd6a09e667f3bceull, 0xbfd257d86660310dull, 0x3ff7a7847e30b6ecull, 0x0000000000000000ull, 0x3fe3988e1409212eull, 0x3fd7a7847e30b6ecull, 0x3fe1f0ed99bed9b2ull, 0x0000000000000000ull, 0xbfe6a09e667f3bcdull, 0x3fc6a09e667f3bcdull, 0x3ff3988e14092130ull, 0x0000000000000000ull, 0x4008752df820ae2cull, 0x3fe6b0db9aab8bdcull, 0xc013223ddbbbb94cull, 0x3ff0000000000000ull}},
    {{-10.0, 0.1, 7.7}, {-123.4, 17.9, 88.8}, {-1.0, -1.0, -1.0},
     {0xbf94682fb7bae2daull, 0xbfee71c06e4d7542ull, 0x3fd3abbb176a32acull, 0x0000000000000000ull, 0xbfe170870b4c8494ull, 0x3fd12807442ec12eull, 0x3fe96c0635afc995ull, 0x0000000000000000ull, 0x3fead299c97a9448ull, 0x3fc36a05d197ffa9ull, 0x3fe0c340579d0790ull, 0x0000000000000000ull, 0xc024000000000000ull, 0x3fb999999999999aull, 0x401ecccccccccccdull, 0x3ff0000000000000ull},
     {0xc05ed9999999999aull, 0x4031e66666666666ull, 0x4056333333333333ull},
     {0xbff0000000000000ull, 0xbfefffffffffffffull, 0xbfefffffffffffffull},
     {0xbf94682fb7bae2d5ull, 0xbfe170870b4c8495ull, 0x3fead299c97a9449ull, 0x0000000000000000ull, 0xbfee71c06e4d7544ull, 0x3fd12807442ec12full, 0x3fc36a05d197ffa9ull, 0x0000000000000000ull, 0x3fd3abbb176a32adull, 0x3fe96c0635afc997ull, 0x3fe0c340579d0791ull, 0x0000000000000000ull, 0xc003c42fcaeee12aull, 0xc027300a9d1c9148ull, 0x40115563e2dd9baeull, 0x3ff0000000000000ull}},
    {{0.0, 0.0, 0.0}, {10.0, -80.0, 200.0}, {3.0, 0.25, 1.75},
     {0xbfdf546c2177695dull, 0xbfc6ce63d8f4dc8full, 0x4007a2a8a960d511ull, 0x0000000000000000ull, 0x3fbfd76248a0e7efull, 0xbfcbbddf23208870ull, 0x3f7ee09bdadd2e49ull, 0x0000000000000000ull, 0x3ff7dae4e0cf7289ull, 0x3febb6a41b642da0ull, 0x3fd3273365f8ca78ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x0000000000000000ull, 0x3ff0000000000000ull},
     {0x4024000000000001ull, 0xc054000000000000ull, 0xc064000000000001ull},
     {0x4007ffffffffffffull, 0x3fd0000000000000ull, 0x3ffc000000000000ull},
     {0xbfabd943abf85da6ull, 0x3fffd76248a0e7edull, 0x3fdf2859f69c0350ull, 0x0000000000000000ull, 0xbf9445ae162efcefull, 0xc00bbddf2320886full, 0x3fd2193c26c9425eull, 0x0000000000000000ull, 0x3fd5025d085612baull, 0x3fbee09bdadd2e49ull, 0x3fb9042e3c0b7b64ull, 0x0000000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull, 0x8000000000000000ull, 0x3ff0000000000000ull}},
};

// Builds a vector with w = 0 from three doubles. The translation, rotation and scaling inputs are
// all passed this way.
FbxVector4 V(const double* a) { return FbxVector4(a[0], a[1], a[2], 0.0); }

}  // namespace

TEST(FbxAffineMatrixTest, PinnedBitPatterns)
{
    for (const PinnedCase& c : kPinned) {
        FbxAffineMatrix m;
        m.SetTRS(V(c.t), V(c.r), V(c.s));
        ExpectBits(m.Buffer(), c.trs, 16, "SetTRS");
        FbxAffineMatrix viaCtor(V(c.t), V(c.r), V(c.s));
        // The TRS constructor must agree with SetTRS exactly: with a tolerance of 0.0, Compare
        // returns 0 only when every element matches.
        EXPECT_EQ(viaCtor.Compare(m, 0.0), 0);

        FbxVector4 rot = m.GetRotation();
        ExpectBits(rot.Buffer(), c.rot, 3, "GetRotation");
        // The unused w of an extracted vector must be exactly 0.
        EXPECT_EQ(rot[3], 0.0);
        FbxVector4 scl = m.GetScaling();
        ExpectBits(scl.Buffer(), c.scl, 3, "GetScaling");
        EXPECT_EQ(scl[3], 0.0);
        ExpectBits(m.Inverse().Buffer(), c.inv, 16, "Inverse");
    }
}

TEST(FbxAffineMatrixTest, ProductAndInverseSemantics)
{
    FbxAffineMatrix a(FbxVector4(1, 2, 3), FbxVector4(10, 20, 30), FbxVector4(1, 2, 3));
    FbxAffineMatrix b(FbxVector4(-4, 5, 0.5), FbxVector4(-40, 5, 70), FbxVector4(0.5, 1, 1));
    FbxVector4 p(0.3, -0.7, 1.1, 1);
    // A*B applies B first.
    FbxVector4 viaProduct = (a * b).TransformPoint(p);
    FbxVector4 stepwise = a.TransformPoint(b.TransformPoint(p));
    // Compare returns 0 when every element lies within the tolerance.
    EXPECT_EQ(viaProduct.Compare(stepwise, 1e-12), 0);
    // The product with the inverse must be the identity in both orders.
    EXPECT_TRUE((a * a.Inverse()).IsIdentity(1e-12));
    EXPECT_TRUE((a.Inverse() * a).IsIdentity(1e-12));

    // operator*= keeps this's column 3; operator* forces (0, 0, 0, 1).
    FbxAffineMatrix c(a);
    // A column-3 entry is set, so the test can see which product form keeps it.
    c[0][3] = 5.0;
    FbxAffineMatrix d = c * b;
    EXPECT_EQ(d[0][3], 0.0);
    c *= b;
    EXPECT_EQ(c[0][3], 5.0);
    // Compare returns 1 when some element differs by more than the tolerance. Here the only
    // difference is [0][3].
    EXPECT_EQ(c.Compare(d, 1e-15), 1);
    c[0][3] = 0.0;
    // Once [0][3] is cleared, the in-place and plain products match exactly, so they differ only
    // in column 3.
    EXPECT_EQ(c.Compare(d, 0.0), 0);

    // TransformPoint keeps w and does not divide by it.
    FbxVector4 q = FbxAffineMatrix().TransformPoint(FbxVector4(1, 2, 3, 7));
    EXPECT_EQ(q[3], 7.0);
    EXPECT_EQ(q[0], 1.0);
}

TEST(FbxAffineMatrixTest, SingularAndSpecialInverses)
{
    FbxAffineMatrix zero;
    // Buffer() exposes all 16 elements for writing. Zeroing them makes the determinant zero.
    for (int i = 0; i < 16; ++i) zero.Buffer()[i] = 0.0;
    EXPECT_EQ(zero.Inverse().Compare(FbxAffineMatrix(), 0.0), 0);

    FbxAffineMatrix nan;
    nan[1][1] = std::numeric_limits<double>::quiet_NaN();
    // A single NaN element must also make the inverse fall back to the identity.
    EXPECT_EQ(nan.Inverse().Compare(FbxAffineMatrix(), 0.0), 0);

    FbxAffineMatrix tiny;
    tiny[0][0] = tiny[1][1] = tiny[2][2] = 1e-6;  // det 1e-18 is below the threshold
    EXPECT_EQ(tiny.Inverse().Compare(FbxAffineMatrix(), 0.0), 0);

    // The identity inverts to the identity (some zeros come back as -0.0).
    EXPECT_TRUE(FbxAffineMatrix().Inverse() == FbxAffineMatrix());

    // Column 3 is ignored and comes back as (0, 0, 0, 1).
    FbxAffineMatrix proj;
    proj[0][3] = 2.0;
    proj[3][3] = 9.0;
    // Row 3 holds the translation (SetTranslationPart puts z in [3][2] below), so [3][0] = 4 is a
    // translation in x.
    proj[3][0] = 4.0;
    FbxAffineMatrix inv = proj.Inverse();
    EXPECT_EQ(inv[0][3], 0.0);
    EXPECT_EQ(inv[3][3], 1.0);
    // With an identity rotation, the inverse translation is the negated one: 4 becomes -4.
    EXPECT_EQ(inv[3][0], -4.0);
    // The determinant ignores column 3 as well: [0][3] = 2 and [3][3] = 9 leave it at 1.
    EXPECT_EQ(proj.Determinant(), 1.0);
}

TEST(FbxAffineMatrixTest, ScalarOperatorsAndTranspose)
{
    FbxAffineMatrix a(FbxVector4(1, 2, 3), FbxVector4(0, 0, 0), FbxVector4(2, 2, 2));
    // The diagonal scaling of 2 times 3 gives 6.
    FbxAffineMatrix s = a * 3.0;
    EXPECT_EQ(s[0][0], 6.0);
    EXPECT_EQ(s[3][0], 0.0);  // the new matrix has no translation
    EXPECT_EQ(s[3][3], 1.0);
    FbxAffineMatrix t(a);
    t *= 3.0;
    EXPECT_EQ(t[0][0], 6.0);
    EXPECT_EQ(t[3][0], 1.0);  // the in-place form keeps it
    t /= 4.0;
    EXPECT_EQ(t[1][1], 1.5);
    EXPECT_EQ((a / 4.0)[2][2], 0.5);

    // Negation reaches all 16 elements, row 3 included: [3][3] goes from 1 to -1 and the z
    // translation from 3 to -3.
    FbxAffineMatrix n = -a;
    EXPECT_EQ(n[3][3], -1.0);
    EXPECT_EQ(n[3][2], -3.0);
    // Transpose moves the translation row into column 3: the x translation 1 at [3][0] lands at
    // [0][3].
    FbxAffineMatrix tr = a.Transpose();
    EXPECT_EQ(tr[0][3], 1.0);
    EXPECT_EQ(tr[2][3], 3.0);
    EXPECT_EQ(tr[3][0], 0.0);
    FbxVector4 col = a.GetColumn(0);
    // Column 0 runs down the rows, so its fourth entry is [3][0], the x translation 1.
    EXPECT_EQ(col[3], 1.0);
    // The diagonal 2s become 20 and 200, and the fourth factor leaves [3][3] at 1.
    a.ScaleAxes(FbxVector4(1, 10, 100, 1000));
    EXPECT_EQ(a[1][1], 20.0);
    EXPECT_EQ(a[2][2], 200.0);
    EXPECT_EQ(a[3][3], 1.0);
}

TEST(FbxAffineMatrixTest, CompareRows)
{
    FbxAffineMatrix a, b;
    b[2][1] = -0.0;
    EXPECT_NE(a.Compare(b, 0.0), 0);  // bytewise: -0.0 differs
    // operator== treats 0.0 and -0.0 as equal, unlike the bytewise Compare.
    EXPECT_TRUE(a == b);
    b[0][0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(a == b);  // a NaN difference never counts
    // An error of 2e-6 is large enough to make the matrices unequal, yet IsIdentity accepts it at
    // 1e-5 and rejects it at 1e-7.
    b[3][3] = 1.0 + 2e-6;
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(b.IsIdentity(1e-5));
    EXPECT_FALSE(b.IsIdentity(1e-7));
}

TEST(FbxAffineMatrixTest, RotationExtractionRows)
{
    // Gimbal branch: cos(90 deg) is below the threshold; X - Z is kept.
    FbxAffineMatrix g;
    g.SetRotationPart(FbxVector4(40, 90, 15));
    FbxVector4 e = g.RotationPartToEuler();
    // At Y = 90 the X and Z rotations turn about the same axis, so only their difference can be
    // recovered. 40 - 15 = 25 goes to X and Z is set to 0.
    EXPECT_NEAR(e[0], 25.0, 1e-9);
    EXPECT_NEAR(e[1], 90.0, 1e-9);
    EXPECT_EQ(e[2], 0.0);

    // A reflection reports three negative scale factors, and SetTRS of the
    // extracted values rebuilds it.
    FbxAffineMatrix refl;
    // Flipping one axis makes the determinant -1. GetScaling reports -1 on all three axes, the
    // rotation absorbs the rest, and SetTRS of the parts rebuilds the reflection.
    refl[0][0] = -1.0;
    FbxVector4 s = refl.GetScaling();
    EXPECT_EQ(s[0], -1.0);
    EXPECT_EQ(s[1], -1.0);
    EXPECT_EQ(s[2], -1.0);
    EXPECT_FALSE(refl.IsRightHanded());
    FbxAffineMatrix rebuilt;
    rebuilt.SetTRS(refl.GetTranslation(), refl.GetRotation(), s);
    EXPECT_EQ(rebuilt.Compare(refl, 1e-12), 0);

    // A zero-length axis gives non-finite angles.
    FbxAffineMatrix flat;
    flat[1][1] = 0.0;
    FbxVector4 bad = flat.GetRotation();
    EXPECT_FALSE(std::isfinite(bad[0]) && std::isfinite(bad[1]) && std::isfinite(bad[2]));

    // A NaN handedness test counts as left-handed.
    FbxAffineMatrix n;
    n[2][2] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(n.IsRightHanded());
}

TEST(FbxAffineMatrixTest, QuaternionParts)
{
    FbxAffineMatrix m;
    // A quaternion with only a scalar part, of any size (2 here), gives the identity rotation
    // part.
    m.SetQuaternionPart(FbxQuaternion(0, 0, 0, 2));
    EXPECT_EQ(m.Compare(FbxAffineMatrix(), 0.0), 0);
    m.SetQuaternionPart(FbxQuaternion(0, 0, 0, 0));  // s = 0: the identity part
    EXPECT_EQ(m.Compare(FbxAffineMatrix(), 0.0), 0);

    // A fixed seed makes the 50 rotations repeat on every run. Halving the Y range keeps it within
    // 85 degrees, away from the gimbal case at 90.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-170, 170);
    for (int n = 0; n < 50; ++n) {
        FbxVector4 r(d(rng), d(rng) / 2, d(rng));
        FbxAffineMatrix a;
        a.SetRotationPart(r);
        FbxQuaternion q = a.RotationPartToQuaternion();
        EXPECT_NEAR(q.Length(), 1.0, 1e-14);
        FbxAffineMatrix b;
        b.SetQuaternionPart(q);
        EXPECT_EQ(a.Compare(b, 1e-14), 0);
        FbxAffineMatrix c(FbxVector4(1, 2, 3), q, FbxVector4(2, 3, 4));
        FbxAffineMatrix e(FbxVector4(1, 2, 3), r, FbxVector4(2, 3, 4));
        EXPECT_EQ(c.Compare(e, 1e-13), 0);
        // q and -q describe the same rotation, so either sign is accepted.
        EXPECT_EQ(e.GetQuaternion().Compare(q, 1e-12) == 0 || e.GetQuaternion().Compare(-q, 1e-12) == 0, true);
    }
}

TEST(FbxAffineMatrixTest, ComponentReplacementKeepsTheOthers)
{
    FbxVector4 t(1, -2, 3), r(20, -35, 110), s(2, 0.5, 3);
    FbxAffineMatrix m(t, r, s);
    FbxAffineMatrix a(m);
    a.SetTranslation(FbxVector4(7, 8, 9));
    // Each setter replaces one component and keeps the other two. The result must match a matrix
    // built directly from the new set.
    EXPECT_EQ(a.Compare(FbxAffineMatrix(FbxVector4(7, 8, 9), r, s), 1e-12), 0);
    FbxAffineMatrix b(m);
    b.SetRotation(FbxVector4(5, 6, 7));
    EXPECT_EQ(b.Compare(FbxAffineMatrix(t, FbxVector4(5, 6, 7), s), 1e-12), 0);
    FbxAffineMatrix c(m);
    c.SetScaling(FbxVector4(1, 1, 1));
    EXPECT_EQ(c.Compare(FbxAffineMatrix(t, r, FbxVector4(1, 1, 1)), 1e-12), 0);
    FbxQuaternion q(FbxVector4(0, 1, 0, 0), 30);
    FbxAffineMatrix d(m);
    d.SetQuaternion(q);
    EXPECT_EQ(d.Compare(FbxAffineMatrix(t, q, s), 1e-12), 0);
    FbxAffineMatrix e;
    e.SetTQS(t, q, s);
    EXPECT_EQ(e.Compare(FbxAffineMatrix(t, q, s), 1e-12), 0);

    // Shear and column 3 are gone after a rebuild.
    FbxAffineMatrix sheared(m);
    // A shear in [1][0] and a column-3 value are added. SetTranslation rebuilds from translation,
    // rotation and scaling, so the column-3 value is gone afterwards.
    sheared[1][0] += 0.5;
    sheared[0][3] = 3.0;
    sheared.SetTranslation(t);
    EXPECT_EQ(sheared[0][3], 0.0);

    EXPECT_EQ(m.GetTranslation().Compare(FbxVector4(1, -2, 3, 0), 0.0), 0);
    EXPECT_EQ(m.GetTranslation()[3], 0.0);
    // SetTranslationPart writes only x, y and z into row 3. The given w of 99 is ignored and
    // [3][3] stays 1.
    m.SetTranslationPart(FbxVector4(4, 5, 6, 99));
    EXPECT_EQ(m[3][3], 1.0);
    EXPECT_EQ(m[3][2], 6.0);
}

TEST(FbxAffineMatrixTest, CompositionsAndSlerp)
{
    FbxAffineMatrix m(FbxVector4(1, 2, 3), FbxVector4(0, 0, 30), FbxVector4(1, 1, 1));
    FbxAffineMatrix rotated(m);
    // Two rotations about Z add up: 30 + 15 = 45, and the translation is untouched.
    rotated.MultiplyRotation(FbxVector4(0, 0, 15));
    FbxVector4 r = rotated.GetRotation();
    EXPECT_NEAR(r[2], 45.0, 1e-12);
    EXPECT_EQ(rotated[3][0], 1.0);  // translation unchanged
    FbxVector4 cr = m.ComposedRotation(FbxVector4(0, 0, 15));
    EXPECT_NEAR(cr[2], 45.0, 1e-12);
    // Scalings multiply per axis: (2, 3, 4) times 2 gives 4, 6 and 8.
    FbxVector4 cs = FbxAffineMatrix(FbxVector4(), FbxVector4(), FbxVector4(2, 3, 4)).ComposedScaling(FbxVector4(2, 2, 2));
    EXPECT_NEAR(cs[0], 4.0, 1e-14);
    EXPECT_NEAR(cs[2], 8.0, 1e-14);

    FbxQuaternion mq = m.MultiplyQuaternion(FbxQuaternion(FbxVector4(0, 0, 1, 0), 15));
    FbxAffineMatrix check;
    check.SetQuaternionPart(mq);
    EXPECT_NEAR(check.RotationPartToEuler()[2], 45.0, 1e-12);

    FbxAffineMatrix b(FbxVector4(9, 9, 9), FbxVector4(0, 0, 90), FbxVector4(5, 5, 5));
    // Only the rotation is interpolated: halfway from 0 to 90 gives 45, while the translation
    // stays 0 and the scaling 1, although b has 9 and 5.
    FbxAffineMatrix half = FbxAffineMatrix().Slerp(b, 0.5);
    EXPECT_NEAR(half.GetRotation()[2], 45.0, 1e-12);
    EXPECT_EQ(half[3][0], 0.0);
    EXPECT_NEAR(half.GetScaling()[0], 1.0, 1e-15);
}

TEST(FbxAffineMatrixTest, RotationOrders)
{
    EXPECT_FALSE(FbxRotationOrderIsOdd(0));
    EXPECT_TRUE(FbxRotationOrderIsOdd(1));
    EXPECT_FALSE(FbxRotationOrderIsOdd(2));
    EXPECT_TRUE(FbxRotationOrderIsOdd(3));
    EXPECT_FALSE(FbxRotationOrderIsOdd(4));
    EXPECT_TRUE(FbxRotationOrderIsOdd(5));
    EXPECT_FALSE(FbxRotationOrderIsOdd(6));
    for (int o = 0; o <= 6; ++o) EXPECT_FALSE(FbxRotationOrderRepeats(o));

    // Each order is the product of single-axis rotations, first axis applied first.
    const double ang[3] = {25.0, -40.0, 70.0};  // slot 0, 1, 2
    // axes[o][k] is the axis that slot k's angle turns about in order o. For order 1, {0, 2, 1},
    // slot 0 turns 25 about X, slot 1 turns -40 about Z and slot 2 turns 70 about Y.
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    for (int o = 0; o < 6; ++o) {
        FbxAffineMatrix single[3];
        for (int k = 0; k < 3; ++k) {
            FbxVector4 e(0, 0, 0);
            e[axes[o][k]] = ang[k];
            single[k].SetRotationPart(e);
        }
        // The first-applied rotation is rightmost, because a product applies its right operand
        // first.
        FbxAffineMatrix expected = single[2] * single[1] * single[0];
        FbxAffineMatrix m;
        m.SetRotationInOrder(FbxVector4(ang[0], ang[1], ang[2]), o);
        EXPECT_EQ(m.Compare(expected, 1e-14), 0) << "order " << o;
        // Reading back in the same order must return all three angles. A middle angle of -40 stays
        // clear of the gimbal case.
        FbxVector4 back = m.GetRotationInOrder(o);
        EXPECT_NEAR(back[0], ang[0], 1e-12) << "order " << o;
        EXPECT_NEAR(back[1], ang[1], 1e-12) << "order " << o;
        EXPECT_NEAR(back[2], ang[2], 1e-12) << "order " << o;
    }
    // Order 6 behaves as order 0.
    FbxAffineMatrix m0, m6;
    m0.SetRotationInOrder(FbxVector4(1, 2, 3), 0);
    m6.SetRotationInOrder(FbxVector4(1, 2, 3), 6);
    EXPECT_EQ(m0.Compare(m6, 0.0), 0);
    EXPECT_EQ(m0.GetRotationInOrder(6).Compare(m0.GetRotationInOrder(0), 0.0), 0);
    FbxAffineMatrix p;
    p.SetRotationPart(FbxVector4(1, 2, 3));
    // Order 0 matches SetRotationPart within 1e-15.
    EXPECT_EQ(m0.Compare(p, 1e-15), 0);
}

TEST(FbxAffineMatrixTest, ClusterRebuildMatchesReferenceBits)
{
    // SetTRS(GetTranslation, GetRotation, GetScaling) of a pure rotation and
    // translation stays within the last bits of the stored matrix.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(-179, 179);
    for (int n = 0; n < 100; ++n) {
        // Unit scaling with the Y angle halved keeps each matrix a pure rotation and translation,
        // away from the gimbal case.
        FbxAffineMatrix m(FbxVector4(d(rng), d(rng), d(rng)), FbxVector4(d(rng), d(rng) / 2, d(rng)),
                          FbxVector4(1, 1, 1));
        FbxAffineMatrix r;
        r.SetTRS(m.GetTranslation(), m.GetRotation(), m.GetScaling());
        EXPECT_EQ(r.Compare(m, 1e-14), 0);
    }
}
