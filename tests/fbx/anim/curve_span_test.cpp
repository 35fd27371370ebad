#include "tests/fbx/anim/curve_support.h"

using namespace curve_test;

namespace {

CurvePtr LinearRamp(int keys, float slope = 1.0f)
{
    CurvePtr curve = NewCurve();
    for (int i = 0; i < keys; ++i)
        AddKey(*curve, i, slope * i);
    return curve;
}

} // namespace

TEST(CurveSpan, InsertKeepsTheShape)
{
    CurvePtr line = LinearRamp(2, 10.0f);
    int index = line->KeyInsertKeepShape(Sec(0.25));
    EXPECT_EQ(index, 1);
    ASSERT_EQ(line->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(line->KeyGetValue(1), 2.5f);
    for (double t : {-1.0, 0.1, 0.25, 0.6, 0.9, 2.0})
        EXPECT_NEAR(line->Evaluate(Sec(t)), t < 0 ? 0.0 : t > 1 ? 10.0 : 10.0 * t, 1e-5) << t;

    // At an existing key: its index, nothing added.
    EXPECT_EQ(line->KeyInsertKeepShape(Sec(1.0)), 2);
    EXPECT_EQ(line->KeyGetCount(), 3);

    // A cubic segment split with the curve's own derivative keeps its values.
    CurvePtr cubic = NewCurve();
    AddUserKey(*cubic, 0.0, 0.0f, 3.0f, -1.0f);
    AddUserKey(*cubic, 2.0, 1.0f, 0.0f, 0.0f);
    float before[9];
    for (int i = 0; i < 9; ++i)
        before[i] = cubic->Evaluate(Sec(i * 0.25));
    EXPECT_EQ(cubic->KeyInsertKeepShape(Sec(0.7)), 1);
    ASSERT_EQ(cubic->KeyGetCount(), 3);
    EXPECT_EQ(cubic->KeyGetTangentMode(1), 0x400);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(cubic->Evaluate(Sec(i * 0.25)), before[i], 1e-4) << i;

    // Past the last key or on an empty curve it is a plain insert.
    CurvePtr empty = NewCurve();
    empty->SetDefaultValue(4.0f);
    EXPECT_EQ(empty->KeyInsertKeepShape(Sec(1.0)), 0);
    EXPECT_EQ(empty->KeyGetValue(0), 4.0f);
    EXPECT_EQ(empty->KeyGet(0).mFlags, 0x2108u);
}

TEST(CurveSpan, KeyingAtTheCachedTime)
{
    CurvePtr curve = LinearRamp(3);
    uint32_t count = curve->GetModificationCount();
    // Keep-shape continuity at an existing key changes nothing.
    curve->SetEvaluationCache(Sec(1.0), 7.0);
    curve->KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, KFCurve::ContinuityKeepShape, true);
    EXPECT_EQ(curve->KeyGetValue(1), 1.0f);
    EXPECT_EQ(curve->GetModificationCount(), count);

    // Without attributes an existing key only takes the cached value.
    curve->SetEvaluationCache(Sec(1.0), 7.0);
    curve->KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, KFCurve::ContinuitySmooth, false);
    EXPECT_EQ(curve->KeyGetValue(1), 7.0f);
    EXPECT_EQ(curve->KeyGetInterpolation(1), KFCurveFlag::Linear);

    // A broken auto key with the tension continuity: break bit and flat auto values.
    curve->KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, KFCurve::ContinuityTension, true,
                        Sec(1.5));
    ASSERT_EQ(curve->KeyGetCount(), 4);
    EXPECT_EQ(curve->KeyGetTangentMode(2), 0x900);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(2), 7.0f) << "the cached value";

    // No cached time: nothing.
    CurvePtr other = LinearRamp(2);
    other->ResetEvaluationCache();
    other->KeyAddCached(nullptr, KFCurveFlag::Linear, 0, 0, true);
    EXPECT_EQ(other->KeyGetCount(), 2);
    // An auto key with an unknown continuity is not added.
    other->KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, 0x12345, true, Sec(0.5));
    EXPECT_EQ(other->KeyGetCount(), 2);
}

TEST(CurveSpan, ReplaceWithOpenEndsKeepsTheOutside)
{
    CurvePtr curve = LinearRamp(7);
    CurvePtr source = NewCurve();
    AddKey(*source, 1.0, 10.0f);
    AddKey(*source, 2.0, 20.0f);
    AddKey(*source, 3.0, 30.0f);
    curve->Replace(*source, FbxTime(KFCurve::OpenStart), FbxTime(KFCurve::OpenEnd), false, false, Sec(1.0));
    ASSERT_EQ(curve->KeyGetCount(), 7);
    const float expected[] = {0, 1, 10, 20, 30, 5, 6};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(curve->KeyGetValue(i), expected[i]) << i;
        EXPECT_EQ(curve->KeyGetTime(i), Sec(i)) << i;
    }
    EXPECT_EQ(curve->KeyGetEntry(3).mAttr, source->KeyGetEntry(1).mAttr);

    // An empty source with fill: flat keys with the source default around the span.
    CurvePtr filled = LinearRamp(5);
    CurvePtr blank = NewCurve();
    blank->SetDefaultValue(-1.0f);
    filled->Replace(*blank, Sec(1.0), Sec(3.0), true, true, FbxTime(0));
    EXPECT_EQ(filled->Evaluate(Sec(2.0)), -1.0f);
    EXPECT_EQ(filled->KeyGetValue(0), 0.0f);
    EXPECT_EQ(filled->KeyGetValue(filled->KeyGetCount() - 1), 4.0f);
}

TEST(CurveSpan, ReplaceScaledAndOffset)
{
    CurvePtr source = NewCurve();
    for (int i = 0; i < 3; ++i)
        AddKey(*source, i, 10.0f);
    CurvePtr scaled = NewCurve();
    scaled->ReplaceScaled(*source, FbxTime(KFCurve::OpenStart), FbxTime(KFCurve::OpenEnd), 1.0f, 0.0f, false, false,
                          FbxTime(0));
    ASSERT_EQ(scaled->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(scaled->KeyGetValue(0), 10.0f);
    EXPECT_FLOAT_EQ(scaled->KeyGetValue(1), 5.0f);
    EXPECT_FLOAT_EQ(scaled->KeyGetValue(2), 0.0f);

    CurvePtr target = LinearRamp(6);
    target->ReplaceOffset(*source, Sec(0.0), Sec(1.0), 2.0f, 100.0f, true, false, false, false, Sec(2.0));
    ASSERT_EQ(target->KeyGetCount(), 6);
    EXPECT_FLOAT_EQ(target->KeyGetValue(1), 1.0f);
    EXPECT_FLOAT_EQ(target->KeyGetValue(2), -8.0f) << "mirrored: offset - value";
    EXPECT_FLOAT_EQ(target->KeyGetValue(3), -8.0f);
    EXPECT_FLOAT_EQ(target->KeyGetValue(4), 104.0f) << "after the span";
    EXPECT_FLOAT_EQ(target->KeyGetValue(5), 105.0f);
}

TEST(CurveSpan, MovingAndOffsettingKeys)
{
    CurvePtr curve = LinearRamp(3);
    EXPECT_EQ(curve->KeyMove(0, Sec(0.5)), 0);
    EXPECT_EQ(curve->KeyGetTime(0), Sec(0.5));
    // Past its neighbour: taken out and added again.
    EXPECT_EQ(curve->KeyMove(0, Sec(1.5)), 1);
    EXPECT_EQ(curve->KeyGetTime(1), Sec(1.5));
    EXPECT_EQ(curve->KeyGetValue(1), 0.0f);
    // Onto a key: pushed on by the minimal gap.
    EXPECT_EQ(curve->KeyMove(0, Sec(2.0)), 2);
    EXPECT_EQ(curve->KeyGetTime(2).Get(), Sec(2.0).Get() + KFCurve::GetMinimumKeySpacing().Get());
    for (int i = 1; i < curve->KeyGetCount(); ++i)
        EXPECT_LT(curve->KeyGetTime(i - 1), curve->KeyGetTime(i));

    CurvePtr shifted = LinearRamp(3);
    EXPECT_TRUE(shifted->KeyOffsetAll(false, Sec(1.0), 2.0f));
    EXPECT_EQ(shifted->KeyGetTime(0), Sec(1.0));
    EXPECT_EQ(shifted->KeyGetValue(2), 4.0f);
    CurvePtr empty = NewCurve();
    empty->KeyOffsetAll(false, Sec(1.0), 2.0f);
    EXPECT_EQ(empty->GetDefaultValue(), 2.0f);

    // A selected key moved onto its neighbour is re-added past it.
    CurvePtr selected = LinearRamp(3);
    selected->KeyGetEntry(0).mAttr->mFlags |= KFCurveFlag::SelectKey;
    selected->KeyOffsetAll(true, Sec(1.0), 5.0f);
    ASSERT_EQ(selected->KeyGetCount(), 3);
    EXPECT_EQ(selected->KeyGetValue(0), 1.0f);
    EXPECT_EQ(selected->KeyGetValue(1), 5.0f);
    EXPECT_GT(selected->KeyGetTime(1), Sec(1.0));
}

TEST(CurveSpan, AppendingCurves)
{
    CurvePtr curve = LinearRamp(2);
    CurvePtr source = NewCurve();
    AddKey(*source, 0.0, 5.0f);
    AddKey(*source, 1.0, 6.0f);
    curve->AppendCurve(*source, Sec(2.0), 0.0f, KFCurveDefaultWeight, 0.0f, 0.0f, false, false);
    ASSERT_EQ(curve->KeyGetCount(), 4);
    EXPECT_EQ(curve->KeyGetTime(2), Sec(2.0));
    EXPECT_EQ(curve->KeyGetValue(3), 6.0f);
    EXPECT_EQ(curve->KeyGetEntry(3).mAttr, source->KeyGetEntry(1).mAttr);

    CurvePtr overlap = LinearRamp(2);
    overlap->AppendCurve(*source, Sec(0.5), KeyLeftTangent());
    ASSERT_EQ(overlap->KeyGetCount(), 4);
    EXPECT_EQ(overlap->KeyGetValue(1), 5.0f);
    EXPECT_EQ(overlap->KeyGetTime(3), Sec(1.5));
    CurvePtr none = NewCurve();
    overlap->AppendCurve(*none, Sec(9.0), KeyLeftTangent());
    EXPECT_EQ(overlap->KeyGetCount(), 4);
}
