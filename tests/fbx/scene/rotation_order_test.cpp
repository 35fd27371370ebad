/*
 * Checks the rotation-order math on its own. Each Euler order's matrix must equal single-axis
 * turns applied in the sequence FbxRotationOrderAxes lists, and decomposing that matrix must give
 * the angles back. ClosestEuler must keep the rotation while getting no farther from a reference
 * than whole turns would. The spheric order is tested separately because its angles need not
 * survive a round trip. Further tests cover the rotation space that wraps an order with pre- and
 * post-rotation, the per-axis bits and clamping of FbxTransformLimits, and FbxInverse3x3.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fbx/scene/FbxRotationOrder.h"
#include "fbx/scene/FbxTransformLimits.h"

namespace {

// Reference rotation about one axis, given as index 0, 1 or 2 into the angle vector. Only that
// angle is set before SetRotationPart, so the matrix turns about that axis alone.
FbxAffineMatrix AxisRotation(int axis, double degrees)
{
    FbxVector4 angles(0.0, 0.0, 0.0, 0.0);
    angles[axis] = degrees;
    FbxAffineMatrix m;
    m.SetRotationPart(angles);
    return m;
}

// Compares x, y and z only, so a differing w never fails a test; a tolerance of 0.0 demands exact
// equality.
void ExpectNearXyz(const FbxVector4& a, const FbxVector4& b, double tolerance)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// Compares the upper 3x3 block with a fixed 1e-9, so translation and the fourth row and column
// play no part; two different angle triples for the same rotation pass.
void ExpectSameRotation(const FbxAffineMatrix& a, const FbxAffineMatrix& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.Get(r, c), b.Get(r, c), 1e-9) << r << "," << c;
}

// Every angle within +-90 degrees, so any of them may be the middle angle of an
// order and the principal angles a decomposition answers are these.
const FbxVector4 kAngleSets[] = {
    FbxVector4(30.0, -20.0, 45.0, 0.0), FbxVector4(-60.0, 40.0, 10.0, 0.0), FbxVector4(89.0, 75.0, -88.0, 0.0),
    FbxVector4(0.0, -85.0, 5.0, 0.0),   FbxVector4(12.5, 0.0, -1e-7, 0.0),
};

}  // namespace

TEST(RotationOrder, EulerOrdersApplyTheirAxesInNamedSequence)
{
    // The first axis of the order's name turns the point first.
    for (int order = 0; order <= 5; ++order) {
        // The three axis indices in the sequence they apply; each step turns by that axis's own
        // angle v[axes[k]], not by the k-th component.
        const int* axes = FbxRotationOrderAxes(order);
        for (const FbxVector4& v : kAngleSets) {
            FbxAffineMatrix m;
            FbxRotationOrder(order).VectorToMatrix(v, m);
            const FbxVector4 p(0.3, -1.2, 2.5, 1.0);
            FbxVector4 expected = p;
            // k = 0 is applied first, so the point is turned by the first named axis before the
            // others; a matrix composed in reverse would fail for sets such as (30, -20, 45).
            for (int k = 0; k < 3; ++k) expected = AxisRotation(axes[k], v[axes[k]]).TransformPoint(expected);
            SCOPED_TRACE(order);
            ExpectNearXyz(m.TransformPoint(p), expected, 1e-9);
        }
    }
}

TEST(RotationOrder, AnglesSurviveMatrixRoundTripInEveryOrder)
{
    // The range also holds the spheric order, which only has to reproduce the rotation.
    for (int order = 0; order <= 6; ++order) {
        for (const FbxVector4& v : kAngleSets) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " angles " << v[0] << " " << v[1] << " " << v[2]);
            FbxRotationOrder ro(order);
            FbxAffineMatrix m;
            ro.VectorToMatrix(v, m);
            FbxVector4 back(0.0, 0.0, 0.0, 0.0);
            ro.MatrixToVector(m, back);
            if (order == FbxSphericXYZ) {
                // The spheric angles need not come back as given, only the rotation.
                FbxAffineMatrix again;
                ro.VectorToMatrix(back, again);
                ExpectSameRotation(m, again);
            } else {
                // The tolerance is in degrees: the -1e-7 in the fifth set must come back within
                // 1e-9 of itself, not rounded to zero.
                ExpectNearXyz(back, v, 1e-9);
            }
        }
    }
}

TEST(RotationOrder, OrderZeroIsTheXYZRotationPart)
{
    FbxAffineMatrix viaOrder, direct;
    FbxRotationOrder(0).VectorToMatrix(FbxVector4(90.0, 0.0, 0.0, 0.0), viaOrder);
    direct.SetRotationPart(FbxVector4(90.0, 0.0, 0.0, 0.0));
    // Zero tolerance: order 0 must give exactly what SetRotationPart gives, not merely a close
    // matrix, and the test expects Compare to answer 0.
    EXPECT_EQ(0, viaOrder.Compare(direct, 0.0));
}

TEST(RotationOrder, SphericXYZEdgeCases)
{
    FbxRotationOrder spheric(FbxSphericXYZ);
    FbxAffineMatrix m;
    spheric.VectorToMatrix(FbxVector4(0.0, 0.0, 0.0, 0.0), m);
    // Zero angles must give the full 4x4 identity, fourth row and column included, within 1e-15.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(r == c ? 1.0 : 0.0, m.Get(r, c), 1e-15);

    // Starting at ones shows that MatrixToVector writes zero into each of x, y and z for the
    // identity, checked with no tolerance.
    FbxVector4 out(1.0, 1.0, 1.0, 0.0);
    spheric.MatrixToVector(FbxAffineMatrix(), out);
    ExpectNearXyz(out, FbxVector4(0.0, 0.0, 0.0, 0.0), 0.0);

    FbxAffineMatrix flipped = AxisRotation(2, 180.0);  // m00 = -1
    // For this half turn the spheric decomposition must answer exactly 180 for all three angles.
    spheric.MatrixToVector(flipped, out);
    ExpectNearXyz(out, FbxVector4(180.0, 180.0, 180.0, 0.0), 0.0);

    // A single twist about X comes back as that twist.
    spheric.MatrixToVector(AxisRotation(0, 40.0), out);
    ExpectNearXyz(out, FbxVector4(40.0, 0.0, 0.0, 0.0), 1e-9);
}

TEST(RotationOrder, ParityTable)
{
    // Parity alternates starting with order 0 as even, and order 6 counts as even.
    const bool odd[] = {false, true, false, true, false, true, false};
    for (int order = 0; order <= 6; ++order) {
        EXPECT_EQ(odd[order], FbxRotationOrderIsOdd(order)) << order;
        // None of orders 0 to 6 repeats an axis.
        EXPECT_FALSE(FbxRotationOrderRepeats(order)) << order;
    }
    // Orders just outside 0 to 6 answer false as well.
    EXPECT_FALSE(FbxRotationOrderIsOdd(-1));
    EXPECT_FALSE(FbxRotationOrderIsOdd(7));
}

TEST(ClosestEuler, DocumentedCases)
{
    struct Case
    {
        // value is the triple to move, reference the target, expected the triple
        // FbxClosestEulerXYZ must write, and alternative its expected return value.
        FbxVector4 value, reference, expected;
        bool alternative;
    };
    // Traces of the cases. First: 0 plus 360 is 10 from 350, while 0 stays nearest to 10 and to
    // -5. Second: at a middle angle of 90 the first and last angles move by the same t, and
    // (10+t)² + (20+t)² is least at t = -15, giving (-5, 5). Third and fourth: the other triple
    // for (0,0,0) is (180,180,180), which is nearer to the 180s and exactly as far from the 90s.
    const Case cases[] = {
        // Only the first angle moves by a turn.
        {FbxVector4(0, 0, 0, 0), FbxVector4(350, 10, -5, 0), FbxVector4(360, 0, 0, 0), false},
        // At the gimbal the first and last angles share the difference to the reference.
        {FbxVector4(10, 90, 20, 0), FbxVector4(0, 90, 0, 0), FbxVector4(-5, 90, 5, 0), false},
        // The alternative triple is nearer.
        {FbxVector4(0, 0, 0, 0), FbxVector4(180, 180, 180, 0), FbxVector4(180, 180, 180, 0), true},
        // Equal distances take the alternative.
        {FbxVector4(0, 0, 0, 0), FbxVector4(90, 90, 90, 0), FbxVector4(180, 180, 180, 0), true},
    };
    for (const Case& c : cases) {
        // w starts at 7 so the test sees that FbxClosestEulerXYZ leaves w alone.
        FbxVector4 out(0.0, 0.0, 0.0, 7.0);
        EXPECT_EQ(c.alternative, FbxClosestEulerXYZ(out, c.value, c.reference));
        ExpectNearXyz(out, c.expected, 1e-12);
        EXPECT_EQ(7.0, out[3]);
    }
}

TEST(ClosestEuler, AnswerIsTheSameRotationNoFartherFromTheReference)
{
    // The references hold whole-turn offsets (-400, 720) and angles near ±180, so answers often
    // need several angles moved by turns.
    const FbxVector4 references[] = {FbxVector4(350, 10, -5, 0), FbxVector4(-400, 200, 720, 0),
                                     FbxVector4(190, -170, 10, 0)};
    for (int order = 0; order <= 5; ++order) {
        FbxRotationOrder ro(order);
        for (const FbxVector4& v : kAngleSets) {
            for (const FbxVector4& ref : references) {
                FbxVector4 out(0.0, 0.0, 0.0, 0.0);
                ro.ClosestEuler(out, v, ref);
                FbxAffineMatrix a, b;
                ro.VectorToMatrix(v, a);
                ro.VectorToMatrix(out, b);
                SCOPED_TRACE(order);
                ExpectSameRotation(a, b);
                double dv = 0.0, dout = 0.0;
                for (int i = 0; i < 3; ++i) {
                    // Distance of value after whole turns towards the reference.
                    double turned = v[i] + 360.0 * std::round((ref[i] - v[i]) / 360.0);
                    dv += (turned - ref[i]) * (turned - ref[i]);
                    dout += (out[i] - ref[i]) * (out[i] - ref[i]);
                }
                // Sums of squared distances. The answer may be nearer, since the alternative
                // triple can beat per-angle turns, but never farther beyond the 1e-9 slack.
                EXPECT_LE(dout, dv + 1e-9);
            }
        }
    }
    FbxVector4 out;
    // The spheric order answers false and copies value into out, w included.
    EXPECT_FALSE(FbxRotationOrder(FbxSphericXYZ).ClosestEuler(out, FbxVector4(1, 2, 3, 4), FbxVector4(300, 0, 0, 0)));
    EXPECT_EQ(FbxVector4(1, 2, 3, 4), out);
}

TEST(ClosestEuler, GimbalAnswerKeepsTheRotationInEveryOrder)
{
    // At a middle angle of +-90 the first and last angles move together; for
    // the odd orders the rule must be mirrored or the rotation changes.
    for (int order = 0; order <= 5; ++order) {
        const int* axes = FbxRotationOrderAxes(order);
        // 270 is -90 plus a whole turn, so the gimbal case must also hold after turns.
        for (double middle : {90.0, -90.0, 270.0}) {
            FbxVector4 value(0.0, 0.0, 0.0, 0.0), reference(0.0, 0.0, 0.0, 0.0);
            value[axes[0]] = 10.0;
            value[axes[1]] = middle;
            value[axes[2]] = 20.0;
            // The reference's outer angles (3, -7) differ from the value's (10, 20), so the gimbal
            // step has something to move.
            reference[axes[0]] = 3.0;
            reference[axes[1]] = middle;
            reference[axes[2]] = -7.0;
            FbxRotationOrder ro(order);
            FbxVector4 out(0.0, 0.0, 0.0, 0.0);
            ro.ClosestEuler(out, value, reference);
            FbxAffineMatrix a, b;
            ro.VectorToMatrix(value, a);
            ro.VectorToMatrix(out, b);
            SCOPED_TRACE(::testing::Message() << "order " << order << " middle " << middle);
            ExpectSameRotation(a, b);
            // The value's first angle is 10 and the reference's is 3, so an answer still at 10
            // means the outer angles were not moved.
            EXPECT_NE(out[axes[0]], 10.0) << "the gimbal step moved the outer angles";
        }
    }
}

TEST(RotationSpace, PreAndPostRotationWrapTheOrderedRotation)
{
    FbxRotationSpace space;
    space.GetRotationOrder().SetOrder(FbxEulerZXY);
    space.SetPreRotation(FbxVector4(10.0, 0.0, 0.0, 0.0));
    space.SetPostRotation(FbxVector4(0.0, -30.0, 0.0, 0.0));
    EXPECT_TRUE(space.HasPreRotation());
    EXPECT_TRUE(space.HasPostRotation());

    const FbxVector4 angles(20.0, 35.0, -15.0, 0.0);
    FbxAffineMatrix m;
    // Matrix first and angles second, the reverse of FbxRotationOrder::VectorToMatrix.
    space.VectorToMatrix(m, angles);
    FbxAffineMatrix expected, pre, post;
    FbxRotationOrder(FbxEulerZXY).VectorToMatrix(angles, expected);
    space.GetPreRotationMatrix(pre);
    space.GetPostRotationMatrix(post);
    // The expected result is the product of the pre-rotation, the ordered rotation and the inverse
    // of the post-rotation.
    ExpectSameRotation(m, pre * expected * post.Inverse());

    FbxVector4 back(0.0, 0.0, 0.0, 0.0);
    // Decomposition strips the pre- and post-rotation again and must give back the original
    // angles.
    space.MatrixToVector(back, m);
    ExpectNearXyz(back, angles, 1e-9);

    // A zero angle clears the bit again; a NaN counts as set.
    space.SetPreRotation(FbxVector4(0.0, 0.0, 0.0, 5.0));
    EXPECT_FALSE(space.HasPreRotation());
    // NaN compares unequal to zero, so it sets the flag.
    space.SetPostRotation(FbxVector4(0.0, std::nan(""), 0.0, 0.0));
    EXPECT_TRUE(space.HasPostRotation());
}

// Each per-axis switch sets its own bit and no other.
TEST(TransformLimits, EachAxisSwitchIsItsOwnBit)
{
    using Set = void (FbxTransformLimits::*)(bool);
    using Get = bool (FbxTransformLimits::*)() const;
    // Pairs each per-axis setter with its getter through member pointers, so one loop covers all
    // six.
    const struct
    {
        Set set;
        Get get;
    } axes[] = {
        {&FbxTransformLimits::SetMinXActive, &FbxTransformLimits::GetMinXActive},
        {&FbxTransformLimits::SetMinYActive, &FbxTransformLimits::GetMinYActive},
        {&FbxTransformLimits::SetMinZActive, &FbxTransformLimits::GetMinZActive},
        {&FbxTransformLimits::SetMaxXActive, &FbxTransformLimits::GetMaxXActive},
        {&FbxTransformLimits::SetMaxYActive, &FbxTransformLimits::GetMaxYActive},
        {&FbxTransformLimits::SetMaxZActive, &FbxTransformLimits::GetMaxZActive},
    };
    for (size_t i = 0; i < 6; ++i) {
        // A fresh object each pass, so only the bit set in this pass can be on.
        FbxTransformLimits limits;
        (limits.*axes[i].set)(true);
        EXPECT_TRUE(limits.GetAnyMinMaxActive()) << i;
        // Per-axis bits leave the overall active flag off.
        EXPECT_FALSE(limits.GetActive()) << i;
        // Exactly the getter paired with this setter answers true.
        for (size_t j = 0; j < 6; ++j) EXPECT_EQ((limits.*axes[j].get)(), i == j) << i << " " << j;
        (limits.*axes[i].set)(false);
        EXPECT_FALSE(limits.GetAnyMinMaxActive()) << i;
    }
}

TEST(TransformLimits, ApplyClampsOnlyEnabledBounds)
{
    FbxTransformLimits limits;
    // out's w is 9 and the value's is 4; every result must keep 9.
    FbxVector4 out(0.0, 0.0, 0.0, 9.0);
    limits.SetMin(FbxVector4(5.0, 5.0, 5.0, 0.0));
    limits.SetActive(true);
    // A minimum of 5 is stored and the active flag is on, but no per-axis bit is set yet.
    limits.Apply(out, FbxVector4(1.0, 2.0, 3.0, 4.0));
    EXPECT_EQ(FbxVector4(1.0, 2.0, 3.0, 9.0), out) << "no bound enabled copies the value";

    limits.SetMinXActive(true);
    limits.Apply(out, FbxVector4(1.0, 2.0, 3.0, 4.0));
    // Only x is clamped up to 5; y and z stay at 2 and 3 although their minimum is also 5.
    EXPECT_EQ(FbxVector4(5.0, 2.0, 3.0, 9.0), out);

    // A maximum x of 3 lies below the minimum of 5; for -10, 4 and 10 alike the answer is 3, so
    // the maximum wins.
    limits.SetMax(FbxVector4(3.0, 0.0, 0.0, 0.0));
    limits.SetMaxXActive(true);
    for (double x : {-10.0, 4.0, 10.0}) {
        limits.Apply(out, FbxVector4(x, 2.0, 3.0, 0.0));
        EXPECT_EQ(3.0, out[0]) << "a minimum above the maximum yields the maximum";
    }

    limits.SetActive(false);
    limits.Apply(out, FbxVector4(1.0, 2.0, 3.0, 0.0));
    EXPECT_EQ(3.0, out[0]) << "the active bit is not consulted";

    // The grouped setters take x, y and z in that order and replace all three bits of one side.
    limits.SetMaxActive(false, false, true);
    limits.SetMinActive(false, true, false);
    bool x, y, z;
    limits.GetMinActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y);
    EXPECT_FALSE(z);
    limits.GetMaxActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_FALSE(y);
    EXPECT_TRUE(z);
    EXPECT_TRUE(limits.GetAnyMinMaxActive());
    limits.SetMinActive(false, false, false);
    limits.SetMaxActive(false, false, false);
    EXPECT_FALSE(limits.GetAnyMinMaxActive());

    // Copy assignment must carry the minimum and maximum over.
    FbxTransformLimits copy;
    copy = limits;
    EXPECT_EQ(limits.GetMin(), copy.GetMin());
    EXPECT_EQ(limits.GetMax(), copy.GetMax());
}

TEST(Inverse3x3, InvertsTheUpperBlockOnly)
{
    // The upper 3x3 is [[2,1,0],[0,3,1],[1,0,4]], with determinant 2·12 − 1·(0−1) = 25, so it is
    // invertible; the 7s and 9s lie outside it.
    FbxMatrix in(2, 1, 0, 7, 0, 3, 1, 7, 1, 0, 4, 7, 9, 9, 9, 9);
    // The fourth row and column of out start at -1, so the test sees they are left untouched.
    FbxMatrix out(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, -1, -1, -1, -1);
    FbxInverse3x3(out, in);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            // in times out over the upper block must be the identity within 1e-12.
            for (int k = 0; k < 3; ++k) sum += in.Get(r, k) * out.Get(k, c);
            EXPECT_NEAR(r == c ? 1.0 : 0.0, sum, 1e-12);
        }
        EXPECT_EQ(-1.0, out.Get(r, 3));
        EXPECT_EQ(-1.0, out.Get(3, r));
    }
}
