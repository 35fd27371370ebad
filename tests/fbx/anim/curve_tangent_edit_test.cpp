// Tangent setters of the curve engine: derivatives, auto biases, Bezier
// handles, increments, multiplication, whole right tangents and compensated
// weights, read back through the derivative rules.
#include <gtest/gtest.h>

#include "tests/fbx/anim/curve_support.h"
#include "tests/fixtures/Rows.h"

namespace curve_tangent_edit_test {

using namespace curve_test;

// Keys (0 s, 0), (1 s, 1), (3 s, 2): neighbour slopes of the middle key are
// 1 on the left and 0.5 on the right. The middle key gets the mode.
CurvePtr ThreeKeys(int middleMode)
{
    CurvePtr curve = NewCurve();
    AddUserKey(*curve, 0.0, 0.0f, 0.0f, 0.0f);
    AddUserKey(*curve, 1.0, 1.0f, 0.0f, 0.0f);
    AddUserKey(*curve, 3.0, 2.0f, 0.0f, 0.0f);
    curve->KeySetTangentMode(1, middleMode, true);
    return curve;
}

}  // namespace curve_tangent_edit_test

using namespace curve_tangent_edit_test;

TEST(CurveTangentEdit, RightDerivativeReadsBackInEveryCubicMode)
{
    // User modes store the derivative itself, auto modes the bias whose
    // derivative is the request; both read back as the request.
    struct Case
    {
        const char* name;
        int mode;
        bool storesBias;
    };
    const Case cases[] = {
        {"user", KFCurveFlag::TangeantUser, false},
        {"user with break", KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak, false},
        {"auto", KFCurveFlag::TangeantAuto, true},
        {"auto with break", KFCurveFlag::TangeantAuto | KFCurveFlag::GenericBreak, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurvePtr curve = ThreeKeys(c.mode);
        curve->KeySetRightDerivative(1, 0.8f);
        EXPECT_NEAR(curve->KeyGetRightDerivative(1), 0.8f, 1e-5);
        const float stored = curve->KeyGetDataFloat(1, 0);
        if (c.storesBias)
            EXPECT_FLOAT_EQ(stored, curve->KeyRightBiasFromDerivative(1, 0.8));
        else
            EXPECT_FLOAT_EQ(stored, 0.8f);
    }

    // The last key has no right segment, and a TCB key keeps its parameters.
    CurvePtr curve = ThreeKeys(KFCurveFlag::TangeantUser);
    curve->KeySetRightDerivative(2, 5.0f);
    EXPECT_EQ(curve->KeyGetDataFloat(2, 0), 0.0f);
    curve->KeySetTCB(1, Sec(1.0), 1.0f, 0.25f, 0.5f, 0.75f);
    curve->KeySetRightDerivative(1, 5.0f);
    EXPECT_EQ(curve->KeyGetDataFloat(1, 0), 0.25f);
}

TEST(CurveTangentEdit, LeftDerivativeKeepsAnUnbrokenUserKeySmooth)
{
    CurvePtr smooth = ThreeKeys(KFCurveFlag::TangeantUser);
    smooth->KeySetLeftDerivative(1, 2.0f);
    EXPECT_FLOAT_EQ(smooth->KeyGetLeftDerivative(1), 2.0f);
    EXPECT_FLOAT_EQ(smooth->KeyGetRightDerivative(1), 2.0f);

    CurvePtr broken = ThreeKeys(KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak);
    broken->KeySetRightDerivative(1, -1.0f);
    broken->KeySetLeftDerivative(1, 2.0f);
    EXPECT_FLOAT_EQ(broken->KeyGetLeftDerivative(1), 2.0f);
    EXPECT_FLOAT_EQ(broken->KeyGetRightDerivative(1), -1.0f);

    // The first key has no left side: nothing changes.
    broken->KeySetLeftDerivative(0, 3.0f);
    EXPECT_EQ(broken->KeyGetDataFloat(0, 0), 0.0f);
}

TEST(CurveTangentEdit, AutoBiasesGoWhereEachModeKeepsThem)
{
    // Auto key: the bias itself.
    CurvePtr automatic = ThreeKeys(KFCurveFlag::TangeantAuto | KFCurveFlag::GenericBreak);
    automatic->KeySetRightAuto(1, 50.0f);
    EXPECT_FLOAT_EQ(automatic->KeyGetDataFloat(1, 0), 50.0f);
    EXPECT_FLOAT_EQ(automatic->KeyGetRightAuto(1), 50.0f);

    // User key: the derivative that bias gives.
    CurvePtr user = ThreeKeys(KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak);
    user->KeySetRightAuto(1, 50.0f);
    EXPECT_FLOAT_EQ(user->KeyGetRightDerivative(1), user->KeyRightDerivativeFromBias(1, 50.0));

    // Left side of an unbroken user key behind a user key: the derivative,
    // and the right side follows.
    CurvePtr smooth = ThreeKeys(KFCurveFlag::TangeantUser);
    smooth->KeySetLeftAuto(1, -100.0f);
    const float left = smooth->KeyLeftDerivativeFromBias(1, -100.0);
    EXPECT_FLOAT_EQ(smooth->KeyGetDataFloat(0, 1), left);
    EXPECT_FLOAT_EQ(smooth->KeyGetLeftDerivative(1), left);
    EXPECT_FLOAT_EQ(smooth->KeyGetRightDerivative(1), smooth->KeyRightDerivativeFromBias(1, -100.0));

    // Behind a linear key the word takes the bias as it is.
    CurvePtr linear = ThreeKeys(KFCurveFlag::TangeantAuto);
    linear->KeySetInterpolation(0, KFCurveFlag::Linear);
    linear->KeySetLeftAuto(1, 30.0f);
    EXPECT_FLOAT_EQ(linear->KeyGetDataFloat(0, 1), 30.0f);

    // The last key keeps a right bias only when it is cubic auto.
    CurvePtr last = ThreeKeys(KFCurveFlag::TangeantUser);
    last->KeySetTangentMode(2, KFCurveFlag::TangeantAuto, true);
    last->KeySetRightAuto(2, 12.0f);
    EXPECT_FLOAT_EQ(last->KeyGetDataFloat(2, 0), 12.0f);
}

TEST(CurveTangentEdit, BezierHandlesSitAtAThirdOfTheSegment)
{
    CurvePtr curve = ThreeKeys(KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak);
    // A handle at the key's own value flattens the tangent.
    curve->KeySetRightDerivative(1, 3.0f);
    curve->KeySetRightBezierTangent(1, curve->KeyGetValue(1));
    EXPECT_EQ(curve->KeyGetRightDerivative(1), 0.0f);

    // Right segment of 2 s: handle 1 + d * 2 / 3; left segment of 1 s:
    // handle 1 - d / 3.
    curve->KeySetRightBezierTangent(1, 2.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), 1.5f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightBezierTangent(1), 2.0f);
    curve->KeySetLeftBezierTangent(1, 0.5f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 1.5f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftBezierTangent(1), 0.5f);

    // Out of range: the last key has no right handle, the first no left one.
    curve->KeySetRightBezierTangent(2, 9.0f);
    curve->KeySetLeftBezierTangent(0, 9.0f);
    EXPECT_EQ(curve->KeyGetDataFloat(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightBezierTangent(2), 2.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftBezierTangent(0), 0.0f);
}

TEST(CurveTangentEdit, IncrementsAndMultiplicationTouchOnlyUserOrBrokenTangents)
{
    CurvePtr user = ThreeKeys(KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak);
    user->KeySetRightDerivative(1, 1.0f);
    user->KeySetLeftDerivative(1, 2.0f);
    user->KeyIncRightDerivative(1, 0.5f);
    user->KeyIncLeftDerivative(1, -0.5f);
    EXPECT_FLOAT_EQ(user->KeyGetRightDerivative(1), 1.5f);
    EXPECT_FLOAT_EQ(user->KeyGetLeftDerivative(1), 1.5f);
    user->KeyMultDerivative(1, 2.0f);
    EXPECT_FLOAT_EQ(user->KeyGetRightDerivative(1), 3.0f);
    EXPECT_FLOAT_EQ(user->KeyGetLeftDerivative(1), 3.0f);

    // Auto with break: both sides rescale, through their biases.
    CurvePtr broken = ThreeKeys(KFCurveFlag::TangeantAuto | KFCurveFlag::GenericBreak);
    broken->KeySetRightDerivative(1, 0.6f);
    broken->KeySetLeftDerivative(1, 0.9f);
    const float right = broken->KeyGetRightDerivative(1);
    const float left = broken->KeyGetLeftDerivative(1);
    broken->KeyMultDerivative(1, 0.9f);
    EXPECT_NEAR(broken->KeyGetRightDerivative(1), right * 0.9f, 1e-5);
    EXPECT_NEAR(broken->KeyGetLeftDerivative(1), left * 0.9f, 1e-5);

    // Plain auto (the left increment looks at the previous key, auto too):
    // increments and multiplication change nothing.
    CurvePtr plain = ThreeKeys(KFCurveFlag::TangeantAuto);
    plain->KeySetTangentMode(0, KFCurveFlag::TangeantAuto, true);
    const uint32_t flags = plain->KeyGet(1).mFlags;
    const float word0 = plain->KeyGetDataFloat(1, 0);
    const float word1 = plain->KeyGetDataFloat(0, 1);
    plain->KeyIncRightDerivative(1, 1.0f);
    plain->KeyIncLeftDerivative(1, 1.0f);
    plain->KeyMultDerivative(1, 3.0f);
    EXPECT_EQ(plain->KeyGet(1).mFlags, flags);
    EXPECT_EQ(plain->KeyGetDataFloat(1, 0), word0);
    EXPECT_EQ(plain->KeyGetDataFloat(0, 1), word1);
}

TEST(CurveTangentEdit, WholeRightTangentsRoundTripAndTcbKeysRefuseThem)
{
    KeyRightTangent tangent;
    tangent.mDerivative = 0.75f;
    tangent.mWeight = 0.5f;
    tangent.mVelocity = 0.2f;
    tangent.mAutoValue = 40.0f;
    tangent.mWeighted = true;
    tangent.mVelocityMode = true;

    CurvePtr user = ThreeKeys(KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak);
    user->KeySetRightTangent(1, tangent);
    KeyRightTangent read = user->KeyGetRightTangent(1);
    EXPECT_FLOAT_EQ(read.mDerivative, 0.75f);
    EXPECT_NEAR(read.mWeight, 0.5f, 1e-4);
    EXPECT_NEAR(read.mVelocity, 0.2f, 1e-4);
    EXPECT_TRUE(read.mWeighted);
    EXPECT_TRUE(read.mVelocityMode);

    // An auto key takes the bias unless the derivative is forced.
    CurvePtr automatic = ThreeKeys(KFCurveFlag::TangeantAuto | KFCurveFlag::GenericBreak);
    automatic->KeySetRightTangent(1, tangent);
    EXPECT_FLOAT_EQ(automatic->KeyGetRightAuto(1), 40.0f);
    automatic->KeySetRightTangent(1, tangent, true);
    EXPECT_NEAR(automatic->KeyGetRightDerivative(1), 0.75f, 1e-5);

    // The last key, cubic auto, keeps only the bias.
    CurvePtr last = ThreeKeys(KFCurveFlag::TangeantUser);
    last->KeySetTangentMode(2, KFCurveFlag::TangeantAuto, true);
    last->KeySetRightTangent(2, tangent);
    EXPECT_FLOAT_EQ(last->KeyGetDataFloat(2, 0), 40.0f);
    EXPECT_FALSE(last->KeyIsRightWeighted(2));

    // TCB: neither the whole tangent nor a weight changes the key.
    CurvePtr tcb = ThreeKeys(KFCurveFlag::TangeantUser);
    tcb->KeySetTCB(1, Sec(1.0), 1.0f, 0.25f, 0.5f, 0.75f);
    const uint32_t flags = tcb->KeyGet(1).mFlags;
    float words[3];
    for (int w = 0; w < 3; ++w) words[w] = tcb->KeyGetDataFloat(1, w);
    EXPECT_EQ(words[0], 0.25f);
    tcb->KeySetRightTangent(1, tangent);
    tcb->KeySetRightTangentWeight(1, 0.7f);
    EXPECT_EQ(tcb->KeyGet(1).mFlags, flags);
    for (int w = 0; w < 3; ++w) EXPECT_EQ(tcb->KeyGetDataFloat(1, w), words[w]) << w;
}

TEST(CurveTangentEdit, TcbFromEqualDerivativesOnAStraightLineIsZero)
{
    CurvePtr line = NewCurve();
    AddUserKey(*line, 0.0, 0.0f, 0.0f, 0.0f);
    AddUserKey(*line, 1.0, 1.0f, 0.0f, 0.0f);
    AddUserKey(*line, 2.0, 2.0f, 0.0f, 0.0f);
    double tension = 0.3, continuity = 9.0, bias = 9.0;
    KFCurve::KeyComputeTCBFromDerivatives(tension, continuity, bias, 1.0, 1.0, *line, 1);
    EXPECT_EQ(tension, 0.0);
    EXPECT_EQ(continuity, 0.0);
    EXPECT_EQ(bias, 0.0);
}

namespace curve_tangent_edit_test {

// A compensated weight on key 1: its right side (word 0 and the right
// weight) or key 2's left side, which key 1 holds (word 1 and the
// next-left weight).
struct CompensatedWeightRow
{
    const char* name;
    bool left;
    float weight;
    int16_t stored;
    float slope;
};

}  // namespace curve_tangent_edit_test

TEST(CurveTangentEdit, CompensatedWeightsKeepSlopeTimesWeightOnTheKeysOwnAttribute)
{
    // Below 0.010001 the quantised weight n (weight x 9999 truncated, at
    // least 1) would change slope x weight, so the slope becomes
    // slope x weight x 9999 / n; above it the slope stays.
    const CompensatedWeightRow rows[] = {
        {"right, the smallest weight stored as 1", false, 0.00005f, 1, 2.0f * 0.00005f * 9999.0f},
        {"right, 0.005 stored as 49", false, 0.005f, 49, 2.0f * 0.005f * 9999.0f / 49.0f},
        {"right, weight 0: the slope goes with it", false, 0.0f, 1, 0.0f},
        {"right, 0.5: the slope stays", false, 0.5f, 4999, 2.0f},
        {"right, 1.5 is clamped to 0.99", false, 1.5f, 9899, 2.0f},
        {"left, the smallest weight stored as 1", true, 0.00005f, 1, -4.0f * 0.00005f * 9999.0f},
        {"left, 0.5: the slope stays", true, 0.5f, 4999, -4.0f},
    };
    VELDRUN::Testing::ForEachRow(rows, [](const CompensatedWeightRow& row) {
        // Three user keys of one attribute: right slope 2, next-left slope -4.
        CurvePtr curve = NewCurve();
        for (int i = 0; i < 3; ++i) AddUserKey(*curve, i, static_cast<float>(i), 2.0f, -4.0f);
        curve->KeyAttrMerge(0, 2);
        const KFCurveKeyAttr* shared = curve->KeyGetEntry(0).mAttr;
        ASSERT_EQ(curve->KeyGetEntry(1).mAttr, shared);
        ASSERT_EQ(curve->KeyGetEntry(2).mAttr, shared);

        if (row.left)
            curve->KeySetLeftTangentWeight(2, row.weight, true);
        else
            curve->KeySetRightTangentWeight(1, row.weight, true);

        const KFCurveKeyAttr* own = curve->KeyGetEntry(1).mAttr;
        ASSERT_NE(own, shared) << "the key's attribute is made its own first";
        EXPECT_EQ(curve->KeyGetEntry(0).mAttr, shared);
        EXPECT_EQ(curve->KeyGetEntry(2).mAttr, shared);
        EXPECT_EQ(shared->GetWordFloat(0), 2.0f) << "the other keys keep theirs";
        EXPECT_EQ(shared->GetWordFloat(1), -4.0f);
        EXPECT_EQ(shared->GetRightWeightStored(), KFCurveDefaultWeightStored);
        EXPECT_EQ(shared->GetNextLeftWeightStored(), KFCurveDefaultWeightStored);
        EXPECT_EQ(shared->mFlags & KFCurveFlag::WeightedMask, 0u);

        const int word = row.left ? 1 : 0;
        EXPECT_EQ(own->mFlags & KFCurveFlag::WeightedMask,
                  row.left ? KFCurveFlag::WeightedNextLeft : KFCurveFlag::WeightedRight);
        EXPECT_EQ(row.left ? own->GetNextLeftWeightStored() : own->GetRightWeightStored(), row.stored);
        EXPECT_NEAR(own->GetWordFloat(word), row.slope, 1e-5);
        EXPECT_EQ(row.left ? own->GetRightWeightStored() : own->GetNextLeftWeightStored(), KFCurveDefaultWeightStored)
            << "the other side stays";
        EXPECT_EQ(own->GetWordFloat(1 - word), row.left ? 2.0f : -4.0f);
    });
}
