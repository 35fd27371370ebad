/*
 * Unit tests for the node transform record and the pivot container, built directly without a
 * manager. The transform tests compare each computed offset or matrix with a result built by hand
 * from the same rotation and scaling matrices, and cover the zero-pivot case, each inherit type,
 * rotation limits and copy assignment. The pivot tests check that unwritten sets share one default
 * record, that `Get` creates a set's own record, and what `Reset` and the per-set states do.
 */
#include <gtest/gtest.h>

#include "fbx/scene/FbxNodeTransform.h"

namespace {

// Only the rotation part is set from Euler degrees, so the translation stays zero unless a test
// sets it, as the zero-offset test does.
FbxAffineMatrix Rotation(const FbxVector4& degrees)
{
    FbxAffineMatrix m;
    m.SetRotationPart(degrees);
    return m;
}

// Scales the three axes. The tests use it both as the node's own scaling S and as the parent's
// scaling PS.
FbxAffineMatrix Scaling(double x, double y, double z)
{
    FbxAffineMatrix m;
    m.ScaleAxes(FbxVector4(x, y, z, 1.0));
    return m;
}

// Only x, y and z are compared; w is never checked. A tolerance of 0.0 demands exact equality.
void ExpectNear3(const FbxVector4& a, const FbxVector4& b, double tolerance = 1e-12)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

// Compares all sixteen entries with a fixed 1e-12 tolerance.
void ExpectNearMatrix(const FbxAffineMatrix& a, const FbxAffineMatrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.Get(r, c), b.Get(r, c), 1e-12) << r << "," << c;
}

}  // namespace

TEST(NodeTransform, PivotOffsetScalesAboutTheScalingPivotAndRotatesAboutTheRotationPivot)
{
    FbxNodeTransform t;
    const FbxVector4 scalingPivot(1.0, 2.0, 3.0, 0.0), scalingOffset(0.5, -1.0, 2.0, 0.0);
    const FbxVector4 rotationPivot(-2.0, 4.0, 1.0, 0.0), rotationOffset(7.0, 0.0, -3.0, 0.0);
    t.SetScalingPivot(scalingPivot);
    t.SetScalingOffset(scalingOffset);
    t.SetRotationPivot(rotationPivot);
    t.SetRotationOffset(rotationOffset);
    const FbxAffineMatrix R = Rotation(FbxVector4(30.0, -45.0, 60.0, 0.0));
    const FbxAffineMatrix S = Scaling(2.0, 3.0, 0.5);

    // Where the local origin lands: scaled about the scaling pivot, moved by
    // the scaling offset, rotated about the rotation pivot, moved by the
    // rotation offset.
    FbxVector4 p(0.0, 0.0, 0.0, 0.0);
    // S has no translation, so starting from the origin this step gives scalingPivot minus S times
    // scalingPivot: (1-2*1, 2-3*2, 3-0.5*3) = (-1, -4, 1.5). The scaling offset then moves it to
    // (-0.5, -5, 3.5).
    p = scalingPivot + S.TransformPoint(p - scalingPivot);
    p += scalingOffset;
    p = rotationPivot + R.TransformPoint(p - rotationPivot);
    p += rotationOffset;

    FbxVector4 out;
    t.ComputePivotOffset(out, R, S);
    ExpectNear3(out, p);

    FbxVector4 translated;
    const FbxVector4 translation(10.0, 20.0, 30.0, 0.0);
    // The compute call adds the pivot offset to the translation and the subtract call removes it,
    // so the two results lie symmetrically about the translation.
    t.ComputeRotationOffsetVector(translated, translation, R, S);
    ExpectNear3(translated, translation + p);
    t.SubtractRotationOffsetVector(translated, translation, R, S);
    ExpectNear3(translated, translation - p);
}

TEST(NodeTransform, ZeroOffsetsAndPivotsAddNothingWhateverTheMatrices)
{
    FbxNodeTransform t;
    FbxAffineMatrix R = Rotation(FbxVector4(10.0, 20.0, 30.0, 0.0));
    R.SetTranslationPart(FbxVector4(5.0, 6.0, 7.0, 1.0));  // would show if R were applied
    // `out` is preset to nines to prove the call overwrites it. The tolerance of 0.0 requires an
    // exact zero.
    FbxVector4 out(9.0, 9.0, 9.0, 9.0);
    t.ComputePivotOffset(out, R, Scaling(2.0, 2.0, 2.0));
    ExpectNear3(out, FbxVector4(0.0, 0.0, 0.0, 0.0), 0.0);

    // Setting a zero value clears the bit again; the smallest non-zero sets it.
    t.SetRotationPivot(FbxVector4(1.0, 0.0, 0.0, 0.0));
    // Only x, y and z count: a w of 5 with zero xyz still reads as no pivot, which drops the
    // earlier (1, 0, 0).
    t.SetRotationPivot(FbxVector4(0.0, 0.0, 0.0, 5.0));
    t.ComputePivotOffset(out, R, FbxAffineMatrix());
    ExpectNear3(out, FbxVector4(0.0, 0.0, 0.0, 0.0), 0.0);
    // Once the bit is set, R is applied in full. With a pivot of about zero the offset is R's own
    // translation (5, 6, 7), which shows the earlier zero result skipped R entirely.
    t.SetRotationPivot(FbxVector4(0.0, 0.0, 1e-300, 0.0));
    t.ComputePivotOffset(out, R, FbxAffineMatrix());
    ExpectNear3(out, FbxVector4(5.0, 6.0, 7.0, 0.0), 1e-12);
}

TEST(NodeTransform, LocalMatrixByInheritType)
{
    FbxNodeTransform t;
    const FbxAffineMatrix PS = Scaling(2.0, 3.0, 4.0);
    const FbxAffineMatrix S = Scaling(1.5, 0.5, 2.0);
    const FbxAffineMatrix R = Rotation(FbxVector4(20.0, 40.0, -10.0, 0.0));

    FbxAffineMatrix out;
    // Under the default inherit type the result is PS * S, and R and the translation vector are
    // not used.
    t.ComputeLocalMatrix(out, PS, S, R, FbxVector4(2.0, 3.0, 4.0, 1.0));
    ExpectNearMatrix(out, PS * S);

    t.SetInheritType(FbxInheritRSrs);
    t.ComputeLocalMatrix(out, PS, S, FbxAffineMatrix(), FbxVector4(2.0, 3.0, 4.0, 1.0));
    ExpectNearMatrix(out, PS * S);

    // Rrs drops the parent's own scaling.
    t.SetInheritType(FbxInheritRrs);
    // Rrs gives S alone, even with a non-identity R.
    t.ComputeLocalMatrix(out, PS, S, R, FbxVector4(2.0, 3.0, 4.0, 1.0));
    ExpectNearMatrix(out, S);

    const FbxAffineMatrix before = Scaling(7.0, 7.0, 7.0);
    out = before;
    // With a type outside the three named ones, both compute calls leave `out` untouched, so the
    // caller's earlier matrix survives.
    t.SetInheritType(3);
    t.ComputeLocalMatrix(out, PS, S, R, FbxVector4(2.0, 3.0, 4.0, 1.0));
    ExpectNearMatrix(out, before);
    t.ComputeGlobalMatrix(out, FbxVector4(1.0, 2.0, 3.0, 1.0), R, S);
    ExpectNearMatrix(out, before);
}

TEST(NodeTransform, GlobalMatrixPlacesTheRotationAtTheTranslation)
{
    FbxNodeTransform t;
    const FbxAffineMatrix R = Rotation(FbxVector4(20.0, 40.0, -10.0, 0.0));
    const FbxVector4 T(1.0, 2.0, 3.0, 1.0);
    // For each named type with identity scaling, the global matrix is R with T as its translation.
    for (int type : {FbxInheritRrSs, FbxInheritRSrs, FbxInheritRrs}) {
        t.SetInheritType(type);
        FbxAffineMatrix out;
        t.ComputeGlobalMatrix(out, T, R, FbxAffineMatrix());
        FbxAffineMatrix expected = R;
        expected.SetTranslationPart(T);
        SCOPED_TRACE(type);
        ExpectNearMatrix(out, expected);
    }
}

TEST(NodeTransform, RotationUsesOrderAndPreRotationOnlyWithActiveLimits)
{
    FbxNodeTransform t;
    // The order and the 90-degree pre-rotation are ignored until rotation limits become active, so
    // the first result is the plain rotation.
    t.GetRotationOrder().SetOrder(FbxEulerZYX);
    t.SetPreRotation(FbxVector4(0.0, 90.0, 0.0, 0.0));
    EXPECT_TRUE(t.HasPreRotation());
    EXPECT_FALSE(t.HasPostRotation());
    const FbxVector4 angles(10.0, 20.0, 30.0, 0.0);

    FbxAffineMatrix out;
    t.ComputeRotationWithLimits(out, angles, false);
    ExpectNearMatrix(out, Rotation(angles));
    FbxVector4 back;
    t.ComputeLimitedRotation(back, out, false);
    ExpectNear3(back, angles, 1e-9);

    t.GetRotationLimits().SetActive(true);
    FbxAffineMatrix expected;
    // With active limits, the expected matrix comes from the rotation space, and
    // `ComputeLimitedRotation` recovers the angles to within 1e-9.
    t.GetRotationSpace().VectorToMatrix(expected, angles);
    t.ComputeRotationWithLimits(out, angles, false);
    ExpectNearMatrix(out, expected);
    t.ComputeLimitedRotation(back, out, false);
    ExpectNear3(back, angles, 1e-9);

    // Limit-only rotation space needs the caller's force.
    t.SetRotationSpaceForLimitOnly(true);
    // With the limit-only flag set, an unforced call falls back to the plain rotation; passing
    // true uses the rotation space again.
    t.ComputeRotationWithLimits(out, angles, false);
    ExpectNearMatrix(out, Rotation(angles));
    t.ComputeRotationWithLimits(out, angles, true);
    ExpectNearMatrix(out, expected);

    FbxNodeTransform copy;
    // Assignment carries the order, the limits and the pre-rotation.
    copy = t;
    EXPECT_EQ(FbxEulerZYX, copy.GetRotationOrder().GetOrder());
    EXPECT_TRUE(copy.GetRotationLimits().GetActive());
    EXPECT_TRUE(copy.HasPreRotation());
}

TEST(NodePivots, UnwrittenSetsReadTheSharedDefaultRecord)
{
    FbxNodePivots pivots;
    const FbxNodePivot& def = FbxNodePivots::DefaultRecord();
    EXPECT_EQ(&def, &pivots.Read(0));
    EXPECT_EQ(&def, &pivots.Read(1));
    // Only sets 0 and 1 exist: `Read` answers any other index with the default, while `Get`
    // returns null for them.
    EXPECT_EQ(&def, &pivots.Read(5)) << "an unknown set reads as default";
    EXPECT_EQ(nullptr, pivots.Get(2));
    EXPECT_EQ(nullptr, pivots.Get(-1));
    EXPECT_TRUE(pivots.IsDefault(0));

    for (int slot = 0; slot < FbxPivotSlotCount; ++slot) {
        const FbxPivotSlot s = static_cast<FbxPivotSlot>(slot);
        // The default holds 1 in all four components for geometric scaling and 0 for every other
        // slot.
        const double expected = s == FbxPivotGeometricScaling ? 1.0 : 0.0;
        EXPECT_EQ(FbxVector4(expected, expected, expected, expected), def.GetValue(s));
    }
    EXPECT_EQ(0, def.GetRotationOrder());

    // Writing makes an own record; the shared one stays untouched.
    FbxNodePivot* own = pivots.Get(0);
    ASSERT_NE(nullptr, own);
    EXPECT_NE(&def, own);
    EXPECT_FALSE(pivots.IsDefault(0));
    own->SetRotationOrder(4);
    own->SetRotationPivot(FbxVector4(1.0, 2.0, 3.0, 0.0));
    EXPECT_EQ(4, pivots.Read(0).GetRotationOrder());
    EXPECT_EQ(FbxVector4(1.0, 2.0, 3.0, 0.0), pivots.Read(0).GetValue(FbxPivotRotationPivot));
    EXPECT_EQ(0, def.GetRotationOrder());
    EXPECT_TRUE(pivots.IsDefault(1));

    // Reset returns the set to default but keeps (and clears) its record.
    pivots.Reset();
    EXPECT_TRUE(pivots.IsDefault(0));
    // After `Reset`, `Read` still returns the same own record, now zeroed, even though `IsDefault`
    // reports true.
    EXPECT_EQ(own, &pivots.Read(0));
    EXPECT_EQ(0, own->GetRotationOrder());
    EXPECT_EQ(FbxVector4(0.0, 0.0, 0.0, 0.0), own->GetValue(FbxPivotRotationPivot));
}

TEST(NodePivots, StatesLiveInTheContainer)
{
    FbxNodePivots pivots;
    // Both sets start in state 1. `SetState` changes only set 0, and `Reset` restores 1 even after
    // an own record was created.
    EXPECT_EQ(1, pivots.GetState(0));
    pivots.SetState(0, 0);
    EXPECT_EQ(0, pivots.GetState(0));
    EXPECT_EQ(1, pivots.GetState(1));
    ASSERT_NE(nullptr, pivots.Get(0));
    pivots.Reset();
    EXPECT_EQ(1, pivots.GetState(0));
}
