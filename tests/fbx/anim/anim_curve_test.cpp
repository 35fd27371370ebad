/*
 * Checks the curve class's creation and registration, the defaults of a new curve, how KeyAdd,
 * KeyGet/KeySet handles, KeySetTime and KeyRemove treat keys, and that the extrapolation and
 * default value reach both the engine and copies of the curve. Each test makes its curves through
 * NewCurve on the fixture's manager, so the curves belong to that manager.
 */
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/scene/FbxSceneModule.h"
#include "fbx/object/FbxManager.h"
#include "tests/fixtures/FbxManagerTest.h"

#include <gtest/gtest.h>

namespace {

class AnimCurveTest : public FbxManagerTest<FbxSceneModule>
{
protected:
    // The name defaults to empty, which suits tests that never look a curve up by name.
    FbxAnimCurve* NewCurve(const char* name = "")
    {
        FbxAnimCurve* curve = FbxAnimCurve::Create(mManager, name);
        EXPECT_NE(curve, nullptr);
        return curve;
    }
};

TEST_F(AnimCurveTest, EveryCurveIsMadeThroughTheCurveClass)
{
    FbxAnimCurve* curve = NewCurve("c");
    // Both the static and the runtime class id are the curve class's own id, even though the
    // object comes from the concrete class.
    EXPECT_EQ(curve->GetClassId(), FbxAnimCurve::ClassId);
    EXPECT_EQ(curve->GetRuntimeClassId(), FbxAnimCurve::ClassId);
    EXPECT_TRUE(curve->GetObjectFlags(FbxObject::eFlagInitialized));
    EXPECT_STREQ(curve->GetClassId().GetObjectTypeName(), "AnimationCurve");
    EXPECT_STREQ(curve->GetNamePrefix().Buffer(), "AnimCurve::");

    // The concrete class's create and the curve class's create make the same thing.
    FbxAnimCurveKFCurve* other = FbxAnimCurveKFCurve::Create(mManager, "k");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetClassId(), FbxAnimCurve::ClassId);
    EXPECT_NE(FbxCast<FbxAnimCurve>(static_cast<FbxObject*>(other)), nullptr);

    // The concrete record stays registered under its own name.
    FbxClassId byName = mManager->FindClass("FbxAnimCurveKFCurve");
    ASSERT_TRUE(byName.IsValid());
    EXPECT_NE(byName, FbxAnimCurve::ClassId);
    EXPECT_EQ(byName.GetParent(), FbxAnimCurve::ClassId);

    // Create on the base class returns null, and so does the concrete Create when given a null
    // container.
    EXPECT_EQ(FbxAnimCurveBase::Create(mManager, "base"), nullptr);
    EXPECT_EQ(FbxAnimCurveKFCurve::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);

    // Class criteria find curves on a container.
    FbxObject* holder = FbxObject::Create(mManager, "holder");
    // Creating the curve in a container connects it as a source object, so the typed source count
    // and lookup on the holder find it.
    FbxAnimCurve* held = FbxAnimCurve::Create(holder, "held");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(holder->GetSrcObjectCount<FbxAnimCurve>(), 1);
    EXPECT_EQ(holder->GetSrcObject<FbxAnimCurve>(0), held);
}

TEST_F(AnimCurveTest, NewCurveDefaultsAndTimeInterval)
{
    FbxAnimCurve* curve = NewCurve();
    EXPECT_EQ(curve->KeyGetCount(), 0);
    EXPECT_EQ(curve->GetValue(), 0.0f);
    // A new curve reports 1 for both pre- and post-extrapolation, each with a count of 0.
    EXPECT_EQ(curve->GetPreExtrapolation(), 1);
    EXPECT_EQ(curve->GetPreExtrapolationCount(), 0);
    EXPECT_EQ(curve->GetPostExtrapolation(), 1);
    EXPECT_EQ(curve->GetPostExtrapolationCount(), 0);

    FbxTimeSpan span(FbxTime(5), FbxTime(6));
    EXPECT_FALSE(curve->GetTimeInterval(span));
    // A single key still gives false; with keys added at 100, -20 and 300, the span runs from the
    // earliest to the latest whatever the order they were added in.
    curve->KeyAdd(FbxTime(100));
    EXPECT_FALSE(curve->GetTimeInterval(span)) << "one key spans nothing";
    curve->KeyAdd(FbxTime(-20));
    curve->KeyAdd(FbxTime(300));
    ASSERT_TRUE(curve->GetTimeInterval(span));
    EXPECT_EQ(span, FbxTimeSpan(FbxTime(-20), FbxTime(300)));
}

TEST_F(AnimCurveTest, KeyAddAtAnExistingTimeReplacesThatKey)
{
    FbxAnimCurve* curve = NewCurve();
    curve->BeginKeyEdit();
    for (int i = 0; i < 4; ++i) {
        int index = curve->KeyAdd(FbxTime(i * 10));
        curve->KeySetValue(index, float(i));
        curve->KeySetInterpolation(index, KFCurveFlag::Linear);
    }
    curve->EndKeyEdit();
    ASSERT_EQ(curve->KeyGetCount(), 4);

    int last = 0;
    // Adding at 20, where key 2 already sits, returns 2 and keeps the count at 4; the key is
    // replaced by a default key with value 0, cubic interpolation, auto tangents and a right
    // weight of 0.33333334.
    int index = curve->KeyAdd(FbxTime(20), &last);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(curve->KeyGetCount(), 4);
    EXPECT_EQ(curve->KeyGetValue(2), 0.0f) << "the replacing key is a fresh default key";
    EXPECT_EQ(curve->KeyGetInterpolation(2), int(KFCurveFlag::Cubic));
    EXPECT_EQ(curve->KeyGetTangentMode(2), int(KFCurveFlag::TangeantAuto));
    EXPECT_FLOAT_EQ(curve->KeyGetRightWeight(2), 0.33333334f);
    EXPECT_EQ(curve->KeyGetValue(1), 1.0f);
    EXPECT_EQ(curve->KeyGetValue(3), 3.0f);

    // Linear keys evaluate between neighbours.
    EXPECT_FLOAT_EQ(curve->Evaluate(FbxTime(5)), 0.5f);
}

TEST_F(AnimCurveTest, KeyHandlesCarryWholeKeys)
{
    FbxAnimCurve* curve = NewCurve();
    int index = curve->KeyAdd(FbxTime(7));
    curve->KeySetValue(index, 2.5f);
    curve->KeySetInterpolation(index, KFCurveFlag::Constant);

    FbxAnimCurveKeyHandle handle = curve->KeyGet(index);
    EXPECT_EQ(handle.GetTime(), FbxTime(7));
    ASSERT_NE(handle.GetKey(), nullptr);
    EXPECT_EQ(handle.GetKey()->GetValue(), 2.5f);
    EXPECT_EQ(handle.GetKey()->GetInterpolation(), int(KFCurveFlag::Constant));

    FbxAnimCurve* copy = NewCurve();
    // When a handle is added, the time passed in (9) is used rather than the handle's own time
    // (7), while the value and the rest of the key come from the handle.
    EXPECT_EQ(copy->KeyAdd(FbxTime(9), handle), 0);
    EXPECT_EQ(copy->KeyGetValue(0), 2.5f);
    EXPECT_EQ(copy->KeyGetTime(0), FbxTime(9));
    // The handle's key is edited through the handle, and KeySet then copies the new value 4 onto
    // the curve.
    handle.GetKey()->SetValue(4.0f);
    EXPECT_TRUE(copy->KeySet(0, handle));
    EXPECT_EQ(copy->KeyGetValue(0), 4.0f);

    FbxAnimCurveKeyHandle empty;
    // An empty handle has no key, so KeyAdd returns -1 and KeySet returns false.
    EXPECT_EQ(copy->KeyAdd(FbxTime(1), empty), -1);
    EXPECT_FALSE(copy->KeySet(0, empty));
}

TEST_F(AnimCurveTest, KeySetTimeDoesNotReorder)
{
    FbxAnimCurve* curve = NewCurve();
    curve->KeyAdd(FbxTime(0));
    curve->KeyAdd(FbxTime(10));
    curve->KeyAdd(FbxTime(20));
    // KeySetTime does not reorder the keys, so index 0 now holds 15 while index 1 holds 10.
    curve->KeySetTime(0, FbxTime(15));
    EXPECT_EQ(curve->KeyGetTime(0), FbxTime(15));
    EXPECT_EQ(curve->KeyGetTime(1), FbxTime(10));
    // The removal goes by index and includes both ends, so it drops the keys at 15 and 10 and
    // leaves only the key at 20.
    EXPECT_TRUE(curve->KeyRemove(0, 1));
    EXPECT_EQ(curve->KeyGetCount(), 1);
    EXPECT_EQ(curve->KeyGetTime(0), FbxTime(20));
}

TEST_F(AnimCurveTest, ExtrapolationIsPushedWhenTheEngineIsHandedOutAndCopied)
{
    FbxAnimCurve* curve = NewCurve();
    // The extrapolation is set on the curve before its engine is fetched, and the engine returned
    // by GetKFCurve carries both the mode and the count.
    curve->SetPostExtrapolation(KFCurveExtrapolation::Repetition);
    curve->SetPostExtrapolationCount(3);
    FbxAnimCurve* copy = NewCurve();
    // The copy is given its own key at 0 first, so the checks after Copy can show that this key
    // was replaced rather than kept.
    copy->KeyAdd(FbxTime(0));
    KFCurve* engine = curve->GetKFCurve();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetPostExtrapolation(), int(KFCurveExtrapolation::Repetition));
    EXPECT_EQ(engine->GetPostExtrapolationCount(), 3);

    // A copy takes keys, default value and extrapolation.
    curve->KeyAdd(FbxTime(4));
    curve->SetValue(1.5f);
    copy->Copy(*curve);
    EXPECT_EQ(copy->KeyGetCount(), 1);
    EXPECT_EQ(copy->KeyGetTime(0), FbxTime(4));
    EXPECT_EQ(copy->GetValue(), 1.5f);
    EXPECT_EQ(copy->GetPostExtrapolation(), int(KFCurveExtrapolation::Repetition));
    EXPECT_EQ(copy->GetPostExtrapolationCount(), 3);
}

} // namespace
