/*
 * Tests FbxQuaternion scalar arithmetic and inverse, its product against affine-matrix
 * composition, length and comparison, axis-angle and two-vector construction, spherical XYZ round
 * trips, and slerp. ExpectQuat compares the four components bit for bit when no tolerance is
 * given, so signed zeros and exact rounding matter there. With a tolerance, each component is
 * compared within that tolerance instead.
 */
#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// Comparing representations tells -0.0 apart from 0.0, which == would treat as equal.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectQuat(const FbxQuaternion& q, double x, double y, double z, double w, double tol = 0.0)
{
    if (tol == 0.0) {
        EXPECT_TRUE(SameBits(q[0], x) && SameBits(q[1], y) && SameBits(q[2], z) && SameBits(q[3], w))
            << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
    } else {
        EXPECT_NEAR(q[0], x, tol);
        EXPECT_NEAR(q[1], y, tol);
        EXPECT_NEAR(q[2], z, tol);
        EXPECT_NEAR(q[3], w, tol);
    }
}

}  // namespace

TEST(FbxQuaternionTest, ScalarOperatorsAndInverseRows)
{
    ExpectQuat(FbxQuaternion(), 0, 0, 0, 1);
    // Adding or subtracting a scalar changes only w: (1,2,3,4)+1 gives (1,2,3,5). Multiplying and
    // dividing scale all four components.
    ExpectQuat(FbxQuaternion(1, 2, 3, 4) + 1.0, 1, 2, 3, 5);
    ExpectQuat(FbxQuaternion(1, 2, 3, 4) - 1.0, 1, 2, 3, 3);
    ExpectQuat(FbxQuaternion(1, 2, 3, 4) * 2.0, 2, 4, 6, 8);
    ExpectQuat(FbxQuaternion(1, 2, 3, 4) / 4.0, 0.25, 0.5, 0.75, 1);
    ExpectQuat(-FbxQuaternion(1, 2, 3, 4), -1, -2, -3, -4);

    // The inverse is the conjugate divided by the squared length: (1,1,1,1) has squared length 4
    // and gives (-0.25,-0.25,-0.25,0.25). Negating zero x, y and z yields -0.0, which the bit
    // comparison requires. The all-zero quaternion comes back as positive zeros.
    struct Row { double in[4]; double out[4]; } rows[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 1}, {-0.0, -0.0, -0.0, 1}},
        {{0, 0, 0, 2}, {-0.0, -0.0, -0.0, 0.5}},
        {{1, 1, 1, 1}, {-0.25, -0.25, -0.25, 0.25}},
    };
    for (const Row& r : rows) {
        FbxQuaternion q(r.in[0], r.in[1], r.in[2], r.in[3]);
        q.Inverse();
        ExpectQuat(q, r.out[0], r.out[1], r.out[2], r.out[3]);
    }
}

TEST(FbxQuaternionTest, ProductMatchesMatrixComposition)
{
    // SetQuaternionPart(q*p) equals the matrix product of the parts (p first).
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-180, 180);
    for (int n = 0; n < 20; ++n) {
        // The axis-angle constructor takes degrees; axis and angle are drawn from [-180, 180).
        FbxQuaternion q(FbxVector4(d(rng), d(rng), d(rng), 0), d(rng));
        FbxQuaternion p(FbxVector4(d(rng), d(rng), d(rng), 0), d(rng));
        FbxAffineMatrix mq, mp, mqp;
        mq.SetQuaternionPart(q);
        mp.SetQuaternionPart(p);
        mqp.SetQuaternionPart(q * p);
        // The matrix of q*p equals mq*mp, so p acts on a vector first. Product matches operator*
        // exactly, and dividing by p recovers q.
        EXPECT_EQ((mq * mp).Compare(mqp, 1e-12), 0);
        FbxQuaternion viaProduct;
        q.Product(p, viaProduct);
        EXPECT_EQ(viaProduct.Compare(q * p, 0.0), 0);
        FbxQuaternion back = (q * p) / p;
        EXPECT_EQ(back.Compare(q, 1e-12), 0);
    }
    // i*j = k in Hamilton's convention.
    ExpectQuat(FbxQuaternion(1, 0, 0, 0) * FbxQuaternion(0, 1, 0, 0), 0, 0, 1, 0);
}

TEST(FbxQuaternionTest, LengthNormalizeCompare)
{
    // Length is sqrt(1+4+4+16) = 5 and the dot with ones is 1+2+2+4 = 9. Normalising divides by 5,
    // giving exactly 0.2, 0.4, 0.4 and 0.8.
    FbxQuaternion q(1, 2, 2, 4);
    EXPECT_EQ(q.Length(), 5.0);
    EXPECT_EQ(q.DotProduct(FbxQuaternion(1, 1, 1, 1)), 9.0);
    q.Normalize();
    ExpectQuat(q, 0.2, 0.4, 0.4, 0.8);
    FbxQuaternion zero(0, 0, 0, 0);
    // Normalising a zero quaternion divides by a zero length and leaves NaN in all four
    // components.
    zero.Normalize();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isnan(zero[i]));
    q.Conjugate();
    ExpectQuat(q, -0.2, -0.4, -0.4, 0.8);

    // == allows a small difference: 1e-7 in x still compares equal, but 2e-6 in w does not.
    // Compare with zero tolerance keeps -0.0 and 0.0 apart.
    EXPECT_TRUE(FbxQuaternion(0, 0, 0, 1) == FbxQuaternion(1e-7, 0, 0, 1));
    EXPECT_TRUE(FbxQuaternion(0, 0, 0, 1) != FbxQuaternion(0, 0, 0, 1 + 2e-6));  // w is compared
    EXPECT_NE(FbxQuaternion(0, 0, 0, -0.0).Compare(FbxQuaternion(0, 0, 0, 0.0), 0.0), 0);
}

TEST(FbxQuaternionTest, AxisAngleAndTwoVectors)
{
    FbxQuaternion u(FbxVector4(0, 0, 1, 0), 90.0);
    // A 90-degree turn about z gives (0, 0, sin 45°, cos 45°).
    ExpectQuat(u, 0, 0, std::sqrt(0.5), std::sqrt(0.5), 1e-15);
    // A longer axis is not normalised first: the whole quaternion is.
    FbxQuaternion q(FbxVector4(0, 0, 2, 0), 90.0);
    // The axis (0,0,2) doubles the vector part before the whole quaternion is normalised:
    // (0,0,2s,s) with length s*sqrt(5).
    ExpectQuat(q, 0, 0, 2 / std::sqrt(5.0), 1 / std::sqrt(5.0), 1e-15);
    FbxQuaternion z;
    // A zero axis with a zero angle yields the identity quaternion.
    z.SetAxisAngle(FbxVector4(0, 0, 0, 0), 0.0);
    ExpectQuat(z, 0, 0, 0, 1);

    FbxQuaternion s;
    s.SetFromTwoVectors(FbxVector4(1, 0, 0, 0), FbxVector4(0, 2, 0, 0));
    // The two-vector result stays unnormalised: (0,0,2,2) has length sqrt(8).
    ExpectQuat(s, 0, 0, 2, 2);  // not normalised
}

TEST(FbxQuaternionTest, SphericalXYZ)
{
    FbxQuaternion q;
    q.ComposeSphericalXYZ(FbxVector4(90, 0, 0, 0));
    ExpectQuat(q, std::sqrt(0.5), 0, 0, std::sqrt(0.5), 1e-15);
    const double rows[][3] = {{10, 20, 30}, {-45, 60, -15}, {170, -5, 80}, {0, 0, 0}, {0, 120, 0}};
    for (const auto& r : rows) {
        // Each row composes, keeps unit length and decomposes back to the same angles, including
        // the 120-degree middle angle. The fourth component is 0.
        q.ComposeSphericalXYZ(FbxVector4(r[0], r[1], r[2], 0));
        EXPECT_NEAR(q.Length(), 1.0, 1e-15);
        FbxVector4 back = q.DecomposeSphericalXYZ();
        EXPECT_NEAR(back[0], r[0], 1e-9);
        EXPECT_NEAR(back[1], r[1], 1e-9);
        EXPECT_NEAR(back[2], r[2], 1e-9);
        EXPECT_EQ(back[3], 0.0);
    }
}

TEST(FbxQuaternionTest, Slerp)
{
    FbxQuaternion a(FbxVector4(1, 0, 0, 0), 20.0), b(FbxVector4(0, 1, 0, 0), 70.0);
    // At t = 0 and t = 1 slerp returns its ends. The midpoint stays unit length and lies equally
    // close to both.
    ExpectQuat(a.Slerp(b, 0.0), a[0], a[1], a[2], a[3], 1e-15);
    ExpectQuat(a.Slerp(b, 1.0), b[0], b[1], b[2], b[3], 1e-15);
    // A negative dot product takes the short way: the end is -p.
    FbxQuaternion nb = -b;
    ExpectQuat(a.Slerp(nb, 1.0), b[0], b[1], b[2], b[3], 1e-15);
    FbxQuaternion mid = a.Slerp(b, 0.5);
    EXPECT_NEAR(mid.Length(), 1.0, 1e-15);
    EXPECT_NEAR(mid.DotProduct(a), mid.DotProduct(b), 1e-15);

    // Nearly equal: linear weights.
    FbxQuaternion c(0, 0, 0, 1), d(1e-4, 0, 0, 1);
    // With the dot product this close to 1, the weights are linear: x is 0.25 * 1e-4 exactly and w
    // stays 1.
    ExpectQuat(c.Slerp(d, 0.25), 0.25 * 1e-4, 0, 0, 1);

    // Exactly opposite identity pair: the result is p.
    FbxQuaternion id(0, 0, 0, 1), opp(0, 0, 0, -1);
    ExpectQuat(id.Slerp(opp, 0.3), 0, 0, 0, -1);
    // Other opposite pairs use the perpendicular formula.
    FbxQuaternion e(1, 0, 0, 0), ne(-1, 0, 0, 0);
    double s0 = std::sin((0.5 - 0.25) * 3.141592653589793), s1 = std::sin(0.25 * 3.141592653589793);
    // At t = 0.25 the perpendicular path weighs the ends with sin((0.5 - t)π) and sin(tπ), which
    // are both sin(π/4) here.
    ExpectQuat(e.Slerp(ne, 0.25), s0, s1, 0, 0);
}
