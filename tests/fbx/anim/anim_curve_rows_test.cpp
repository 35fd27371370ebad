// One row per key operation of the curve class that no other test runs:
// each checks what the operation gives on a curve with keys, and what it
// answers once the curve has no engine behind it.
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fixtures/FbxManagerTest.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <utility>

namespace anim_curve_rows_test {

using F = KFCurveFlag;
using VELDRUN::Testing::RunRows;

// Builds an FbxTime from a count of seconds, so At(i) for i = 0, 1, 2 gives the three key times of
// ThreeKeys and At(0.5) a time halfway between the first two keys.
FbxTime At(double seconds)
{
    FbxTime t;
    t.SetSeconds(seconds);
    return t;
}

// Every row of the first test below expects all three keys to be present (for example, the
// KeyInsert row expects a count of 4 after one insert), so the rows rely on RunRows calling the
// factory to get a new curve for each row.
class AnimCurveRowsTest : public FbxManagerTest<FbxSceneModule>
{
protected:
    // Keys at 0, 1 and 2 s holding 0, 2 and 1, cubic with user slopes 1,
    // 0.5 and -1 on both sides.
    FbxAnimCurveKFCurve* ThreeKeys()
    {
        // The cast relies on the curve class's Create handing back the concrete
        // FbxAnimCurveKFCurve, whose key, slope and engine calls the rows use.
        auto* curve = static_cast<FbxAnimCurveKFCurve*>(FbxAnimCurve::Create(mManager, "c"));
        EXPECT_NE(curve, nullptr);
        const float values[] = {0.0f, 2.0f, 1.0f};
        // The trailing 0 only fills slopes[i + 1] for the last key, so the loop never reads past
        // the array; no row reads a value that this entry sets.
        const float slopes[] = {1.0f, 0.5f, -1.0f, 0.0f};
        // The adds and sets are bracketed by BeginKeyEdit and EndKeyEdit, and the two calls stay
        // paired around the loop.
        curve->BeginKeyEdit();
        for (int i = 0; i < 3; ++i) {
            // The times rise with i, so each new key lands at the end and its index equals i.
            int index = curve->KeyAdd(At(i));
            curve->KeySet(index, At(i), values[i], F::Cubic, F::TangeantUser, slopes[i], slopes[i + 1]);
        }
        curve->EndKeyEdit();
        return curve;
    }
};

TEST_F(AnimCurveRowsTest, KeyOperationRows)
{
    // The factory lambda supplies the curve that each named row receives as c.
    RunRows<FbxAnimCurveKFCurve>([this] { return ThreeKeys(); }, {
        {"KeyRemove (index) removes one key", [](FbxAnimCurveKFCurve* c) {
             // Removing index 1 shifts the 2 s key down to index 1, leaving two keys, so index 5
             // is out of range and the call reports false.
             EXPECT_TRUE(c->KeyRemove(1));
             ASSERT_EQ(c->KeyGetCount(), 2);
             EXPECT_EQ(c->KeyGetTime(1), At(2));
             EXPECT_FALSE(c->KeyRemove(5));
         }},
        {"EvaluateIndex answers a key's value at its whole index", [](FbxAnimCurveKFCurve* c) {
             // The keys sit at 0, 1 and 2 s, so index and seconds coincide: index 1.0 gives key
             // 1's value 2, and the fractional index 0.5 matches Evaluate at 0.5 s.
             EXPECT_EQ(c->EvaluateIndex(1.0), 2.0f);
             EXPECT_EQ(c->EvaluateIndex(0.5), c->Evaluate(At(0.5)));
         }},
        {"GetTimeInterval spans the first and last keys", [](FbxAnimCurveKFCurve* c) {
             FbxTimeSpan span;
             EXPECT_TRUE(c->GetTimeInterval(span));
             EXPECT_EQ(span.GetStart(), At(0));
             EXPECT_EQ(span.GetStop(), At(2));
             // The range is inclusive: indices 0 and 1 both go, which leaves only the 2 s key, and
             // a single key gives no interval.
             c->KeyRemove(0, 1);
             EXPECT_FALSE(c->GetTimeInterval(span)) << "one key spans nothing";
         }},
        {"KeyInsert adds a key on the curve without changing it", [](FbxAnimCurveKFCurve* c) {
             // Both values are read before the insert, so the test can check that the curve keeps
             // its shape at the new key and also beyond it.
             const float before = c->Evaluate(At(0.5));
             const float later = c->Evaluate(At(0.75));
             // The 0.5 s key goes between keys 0 and 1 and takes index 1, which pushes the 1 s key
             // to index 2; that is why the second insert, at 1 s, answers 2 and adds no key.
             EXPECT_EQ(c->KeyInsert(At(0.5)), 1);
             ASSERT_EQ(c->KeyGetCount(), 4);
             EXPECT_FLOAT_EQ(c->KeyGetValue(1), before);
             // The value further along only has to match within 1e-4, not exactly.
             EXPECT_NEAR(c->Evaluate(At(0.75)), later, 1e-4);
             EXPECT_EQ(c->KeyInsert(At(1)), 2) << "a key already there";
         }},
        {"KeyScaleValue multiplies the default and every key value", [](FbxAnimCurveKFCurve* c) {
             // The default value is set first so the scale can be seen on it too: 1.5 × 2 = 3, the
             // key values 2 and 1 become 4 and 2, and key 0's right slope stays 1.
             c->GetKFCurve()->SetDefaultValue(1.5f);
             EXPECT_TRUE(c->KeyScaleValue(2.0f));
             EXPECT_EQ(c->KeyGetValue(1), 4.0f);
             EXPECT_EQ(c->KeyGetValue(2), 2.0f);
             EXPECT_EQ(c->GetKFCurve()->GetDefaultValue(), 3.0f);
             EXPECT_FLOAT_EQ(c->KeyGetRightDerivative(0), 1.0f) << "slopes stay";
         }},
        {"KeyScaleValueAndTangent scales the user slopes too", [](FbxAnimCurveKFCurve* c) {
             // Here the slopes double as well: key 0's right slope goes from 1 to 2, and key 2's
             // left slope goes from -1 to -2.
             EXPECT_TRUE(c->KeyScaleValueAndTangent(2.0f));
             EXPECT_EQ(c->KeyGetValue(1), 4.0f);
             EXPECT_FLOAT_EQ(c->KeyGetRightDerivative(0), 2.0f);
             EXPECT_FLOAT_EQ(c->KeyGetLeftDerivative(2), -2.0f);
         }},
        {"KeySetTCB makes a cubic TCB key with its three parameters", [](FbxAnimCurveKFCurve* c) {
             // The three trailing numbers are read back from words 0, 1 and 2 of the key, in that
             // order, and the low 16 bits of its flags are compared as one exact pattern.
             c->KeySetTCB(1, At(1), 5.0f, 0.5f, -0.25f, 0.75f);
             EXPECT_EQ(c->KeyGetValue(1), 5.0f);
             EXPECT_EQ(c->KeyGetInterpolation(1), static_cast<int>(F::Cubic));
             EXPECT_EQ(c->KeyGetTangentMode(1, true), static_cast<int>(F::TangeantTCB));
             KFCurveKey key = c->GetKFCurve()->KeyGet(1);
             EXPECT_EQ(key.mFlags & 0xFFFFu, 0x208u);
             EXPECT_EQ(key.GetWordFloat(0), 0.5f);
             EXPECT_EQ(key.GetWordFloat(1), -0.25f);
             EXPECT_EQ(key.GetWordFloat(2), 0.75f);
         }},
        {"KeySetTangentMode stores the mode, time-independent added to auto", [](FbxAnimCurveKFCurve* c) {
             // Read without the second argument, the mode shows plain auto; read with true, it
             // also shows the time-independent bit that setting auto added.
             c->KeySetTangentMode(0, F::TangeantAuto);
             EXPECT_EQ(c->KeyGetTangentMode(0), static_cast<int>(F::TangeantAuto));
             EXPECT_EQ(c->KeyGetTangentMode(0, true), static_cast<int>(F::TangeantAuto | F::GenericTimeIndependent));
         }},
        {"KeyMultValue multiplies one key's value", [](FbxAnimCurveKFCurve* c) {
             // Only key 1 changes (2 × 3 = 6), and key 2 keeps its value 1.
             c->KeyMultValue(1, 3.0f);
             EXPECT_EQ(c->KeyGetValue(1), 6.0f);
             EXPECT_EQ(c->KeyGetValue(2), 1.0f);
         }},
        {"KeyMultTangent scales one key's user slopes", [](FbxAnimCurveKFCurve* c) {
             // Key 1's slope goes from 0.5 to 0.5 × -2 = -1, while key 0's slope of 1 is left
             // alone.
             c->KeyMultTangent(1, -2.0f);
             EXPECT_FLOAT_EQ(c->KeyGetRightDerivative(1), -1.0f);
             EXPECT_FLOAT_EQ(c->KeyGetRightDerivative(0), 1.0f);
         }},
        {"KeySetBreak and KeyGetBreak set and read bit 0x800", [](FbxAnimCurveKFCurve* c) {
             // The break is part of the tangent mode: setting it turns user into user-break, and
             // clearing it turns it back.
             EXPECT_FALSE(c->KeyGetBreak(1));
             c->KeySetBreak(1, true);
             EXPECT_TRUE(c->KeyGetBreak(1));
             EXPECT_EQ(c->KeyGetTangentMode(1), static_cast<int>(F::TangeantUserBreak));
             c->KeySetBreak(1, false);
             EXPECT_FALSE(c->KeyGetBreak(1));
             EXPECT_EQ(c->KeyGetTangentMode(1), static_cast<int>(F::TangeantUser));
         }},
        {"KeySetLeftDerivative and KeyGetLeftDerivative", [](FbxAnimCurveKFCurve* c) {
             // Key 1 is not broken, so both sides share one slope, and setting the left side also
             // sets the right side to 3.
             c->KeySetLeftDerivative(1, 3.0f);
             EXPECT_FLOAT_EQ(c->KeyGetLeftDerivative(1), 3.0f);
             EXPECT_FLOAT_EQ(c->KeyGetRightDerivative(1), 3.0f) << "no break: one slope";
         }},
        {"KeySetRightDerivative and KeyGetRightDerivative", [](FbxAnimCurveKFCurve* c) {
             // The key is broken first so that its two sides hold separate values; the right side
             // becomes -4 and the left side keeps 0.5.
             c->KeySetBreak(1, true);
             c->KeySetRightDerivative(1, -4.0f);
             EXPECT_FLOAT_EQ(c->KeyGetRightDerivative(1), -4.0f);
             EXPECT_FLOAT_EQ(c->KeyGetLeftDerivative(1), 0.5f) << "a broken key keeps its left side";
         }},
        {"KeyGetLeftAuto and KeyGetRightAuto read the biases of auto keys", [](FbxAnimCurveKFCurve* c) {
             // As the reads show, key 1's left auto value comes from key 0's second slope argument
             // (40), and its right auto value from key 1's first slope argument (-30).
             c->KeySet(0, At(0), 0.0f, F::Cubic, F::TangeantAuto, 0.0f, 40.0f);
             c->KeySet(1, At(1), 2.0f, F::Cubic, F::TangeantAuto | F::GenericBreak, -30.0f, 0.0f);
             EXPECT_FLOAT_EQ(c->KeyGetLeftAuto(1), 40.0f);
             EXPECT_FLOAT_EQ(c->KeyGetRightAuto(1), -30.0f);
         }},
        {"KeySetLeftTangentInfo and KeyGetLeftTangentInfo", [](FbxAnimCurveKFCurve* c) {
             c->KeySetBreak(1, true);
             // Key 1 is broken first so that its left side can be read and written apart from its
             // right side; it starts at the fixture's 0.5.
             FbxAnimCurveTangentInfo info = c->KeyGetLeftTangentInfo(1);
             EXPECT_FLOAT_EQ(info.mDerivative, 0.5f);
             info.mDerivative = 1.25f;
             info.mWeight = 0.5f;
             info.mWeighted = true;
             // The weight only has to match within 1e-4 because a stored weight is rounded: the
             // weight rows below read 0.5 back as 4999/9999.
             c->KeySetLeftTangentInfo(1, info, true);
             FbxAnimCurveTangentInfo back = c->KeyGetLeftTangentInfo(1);
             EXPECT_FLOAT_EQ(back.mDerivative, 1.25f);
             EXPECT_TRUE(back.mWeighted);
             EXPECT_NEAR(back.mWeight, 0.5f, 1e-4);
         }},
        {"KeySetRightTangentInfo and KeyGetRightTangentInfo", [](FbxAnimCurveKFCurve* c) {
             // The right tangent info and KeyGetRightDerivative read the same slope, so writing
             // -0.5 through the info shows up in both reads.
             c->KeySetBreak(0, true);
             FbxAnimCurveTangentInfo info = c->KeyGetRightTangentInfo(0);
             EXPECT_FLOAT_EQ(info.mDerivative, 1.0f);
             info.mDerivative = -0.5f;
             c->KeySetRightTangentInfo(0, info, true);
             EXPECT_FLOAT_EQ(c->KeyGetRightTangentInfo(0).mDerivative, -0.5f);
             EXPECT_FLOAT_EQ(c->KeyGetRightDerivative(0), -0.5f);
         }},
        {"KeySetRightWeight, KeyIsRightWeighted and KeyGetRightWeight", [](FbxAnimCurveKFCurve* c) {
             // A key that has never been weighted reads as unweighted with KFCurveDefaultWeight;
             // setting 0.5 reads back as 4999/9999, not as exactly 0.5.
             EXPECT_FALSE(c->KeyIsRightWeighted(0));
             EXPECT_FLOAT_EQ(c->KeyGetRightWeight(0), KFCurveDefaultWeight);
             c->KeySetRightWeight(0, 0.5f);
             EXPECT_TRUE(c->KeyIsRightWeighted(0));
             EXPECT_FLOAT_EQ(c->KeyGetRightWeight(0), 4999 / 9999.0f);
             // Key 2 was never given a weight, so it stays unweighted.
             EXPECT_FALSE(c->KeyIsRightWeighted(2)) << "the last key";
         }},
        {"KeySetLeftWeight, KeyIsLeftWeighted and KeyGetLeftWeight", [](FbxAnimCurveKFCurve* c) {
             EXPECT_FALSE(c->KeyIsLeftWeighted(1));
             // A left weight of 0.25 reads back as 2499/9999, while key 0, which was left
             // untouched, keeps the default weight and stays unweighted.
             c->KeySetLeftWeight(1, 0.25f);
             EXPECT_TRUE(c->KeyIsLeftWeighted(1));
             EXPECT_FLOAT_EQ(c->KeyGetLeftWeight(1), 2499 / 9999.0f);
             EXPECT_FALSE(c->KeyIsLeftWeighted(0));
             EXPECT_FLOAT_EQ(c->KeyGetLeftWeight(0), KFCurveDefaultWeight);
         }},
        {"KeyGetRightVelocity and KeyGetLeftVelocity read the velocities in use", [](FbxAnimCurveKFCurve* c) {
             // A velocity reads 0 until both the value and its mode are set on the engine; after
             // that, 0.5 reads back as 4999/9999 and -0.25 as -2499/9999, rounded in the same way
             // as weights.
             EXPECT_EQ(c->KeyGetRightVelocity(0), 0.0f);
             c->GetKFCurve()->KeySetRightTangentVelocity(0, 0.5f);
             c->GetKFCurve()->KeySetRightTangentVelocityMode(0, true);
             c->GetKFCurve()->KeySetLeftTangentVelocity(2, -0.25f);
             c->GetKFCurve()->KeySetLeftTangentVelocityMode(2, true);
             EXPECT_FLOAT_EQ(c->KeyGetRightVelocity(0), 4999 / 9999.0f);
             EXPECT_FLOAT_EQ(c->KeyGetLeftVelocity(2), -2499 / 9999.0f);
             EXPECT_EQ(c->KeyGetLeftVelocity(0), 0.0f);
         }},
        {"SetColor copies the colour into the engine", [](FbxAnimCurveKFCurve* c) {
             const float colour[3] = {0.25f, 0.5f, 0.75f};
             // The colour is copied into the engine, which GetColor then returns; passing nullptr
             // afterwards leaves the earlier colour in place, so channel 1 still reads 0.5.
             c->SetColor(colour);
             ASSERT_NE(c->GetColor(), nullptr);
             EXPECT_EQ(c->GetColor()[0], 0.25f);
             EXPECT_EQ(c->GetColor()[2], 0.75f);
             c->SetColor(nullptr);
             EXPECT_EQ(c->GetColor()[1], 0.5f);
         }},
        {"SetKFCurve takes another engine in place of its own", [](FbxAnimCurveKFCurve* c) {
             // The new engine is built on its own with a single key of value 9 at 4 s, so once it
             // is swapped in, the curve's reads come only from it.
             KFCurve* engine = KFCurve::Create();
             KFCurveKey key;
             key.Set(At(4), 9.0f);
             engine->KeyAdd(At(4), key);
             c->SetKFCurve(engine);  // the old engine is destroyed
             EXPECT_EQ(c->GetKFCurve(), engine);
             ASSERT_EQ(c->KeyGetCount(), 1);
             EXPECT_EQ(c->KeyGetValue(0), 9.0f);
             c->SetKFCurve(engine);  // the same one is kept
             EXPECT_EQ(c->GetKFCurve(), engine);
         }},
        {"a key handle moves its key object; the key object switches interpolation",
         [](FbxAnimCurveKFCurve* c) {
             // Moving a handle moves its key object out, so the moved-from handle then holds null;
             // this holds both for the move constructor and for move assignment.
             FbxAnimCurveKeyHandle handle = c->KeyGet(1);
             ASSERT_NE(handle.GetKey(), nullptr);
             FbxAnimCurveKeyHandle moved(std::move(handle));
             EXPECT_EQ(handle.GetKey(), nullptr);
             ASSERT_NE(moved.GetKey(), nullptr);
             EXPECT_EQ(moved.GetTime(), At(1));
             FbxAnimCurveKeyHandle assigned;
             assigned = std::move(moved);
             EXPECT_EQ(moved.GetKey(), nullptr);
             FbxAnimCurveKeyBase* key = assigned.GetKey();
             ASSERT_NE(key, nullptr);
             EXPECT_EQ(key->GetValue(), 2.0f);
             // Switching the key object to linear changes only its interpolation, and KeySet from
             // the handle writes that change back to index 1 of the curve.
             key->SetInterpolation(F::Linear);
             EXPECT_EQ(key->GetInterpolation(), static_cast<int>(F::Linear));
             EXPECT_EQ(key->GetTangentMode(), static_cast<int>(F::TangeantUser)) << "the tangent bits stay";
             EXPECT_TRUE(c->KeySet(1, assigned));
             EXPECT_EQ(c->KeyGetInterpolation(1), static_cast<int>(F::Linear));
         }},
    });
}

// What each operation answers on a curve that has no engine behind it.
TEST_F(AnimCurveRowsTest, WithoutAnEngineEveryOperationAnswersItsDefault)
{
    // Setting the engine to nullptr detaches the three keys, so every later call runs against a
    // curve with no engine.
    FbxAnimCurveKFCurve* c = ThreeKeys();
    c->SetKFCurve(nullptr);
    ASSERT_EQ(c->GetKFCurve(), nullptr);
    FbxTimeSpan span;
    // This tangent info is read once, with no engine present, and is reused both by its own row
    // and as the input to the setters below.
    const FbxAnimCurveTangentInfo none = c->KeyGetLeftTangentInfo(0);
    // Without an engine, KeyAdd and KeyInsert answer 0 rather than -1, KeyGetTime answers infinite
    // time, KeyFind answers -1, and the tangent infos carry KFCurveDefaultWeight even though the
    // weight getters answer 0.
    RunRows({
        {"KeyGetCount", [&] { EXPECT_EQ(c->KeyGetCount(), 0); }},
        {"KeyRemove (index)", [&] { EXPECT_FALSE(c->KeyRemove(0)); }},
        {"KeyRemove (range)", [&] { EXPECT_FALSE(c->KeyRemove(0, 1)); }},
        {"KeyGetTime", [&] { EXPECT_EQ(c->KeyGetTime(0), FbxTime(FbxTimeInfinite)); }},
        {"Evaluate", [&] { EXPECT_EQ(c->Evaluate(At(1)), 0.0f); }},
        {"EvaluateIndex", [&] { EXPECT_EQ(c->EvaluateIndex(1.0), 0.0f); }},
        {"GetTimeInterval", [&] { EXPECT_FALSE(c->GetTimeInterval(span)); }},
        {"KeyAdd", [&] { EXPECT_EQ(c->KeyAdd(At(1)), 0); }},
        {"KeyInsert", [&] { EXPECT_EQ(c->KeyInsert(At(1)), 0); }},
        {"KeyFind", [&] { EXPECT_EQ(c->KeyFind(At(1)), -1.0); }},
        {"KeyScaleValue", [&] { EXPECT_FALSE(c->KeyScaleValue(2.0f)); }},
        {"KeyScaleValueAndTangent", [&] { EXPECT_FALSE(c->KeyScaleValueAndTangent(2.0f)); }},
        {"KeyGetInterpolation", [&] { EXPECT_EQ(c->KeyGetInterpolation(0), static_cast<int>(F::Cubic)); }},
        {"KeyGetConstantMode", [&] { EXPECT_EQ(c->KeyGetConstantMode(0), 0); }},
        {"KeyGetTangentMode", [&] { EXPECT_EQ(c->KeyGetTangentMode(0), static_cast<int>(F::TangeantAuto)); }},
        {"KeyGetValue", [&] { EXPECT_EQ(c->KeyGetValue(0), 0.0f); }},
        {"KeyGetBreak", [&] { EXPECT_FALSE(c->KeyGetBreak(0)); }},
        {"KeyGetLeftDerivative", [&] { EXPECT_EQ(c->KeyGetLeftDerivative(1), 0.0f); }},
        {"KeyGetRightDerivative", [&] { EXPECT_EQ(c->KeyGetRightDerivative(0), 0.0f); }},
        {"KeyGetLeftAuto", [&] { EXPECT_EQ(c->KeyGetLeftAuto(1), 0.0f); }},
        {"KeyGetRightAuto", [&] { EXPECT_EQ(c->KeyGetRightAuto(0), 0.0f); }},
        {"KeyGetLeftTangentInfo",
         [&] {
             EXPECT_EQ(none.mDerivative, 0.0f);
             EXPECT_EQ(none.mWeight, KFCurveDefaultWeight);
             EXPECT_FALSE(none.mWeighted);
         }},
        {"KeyGetRightTangentInfo", [&] { EXPECT_EQ(c->KeyGetRightTangentInfo(0).mWeight, KFCurveDefaultWeight); }},
        {"KeyIsLeftWeighted", [&] { EXPECT_FALSE(c->KeyIsLeftWeighted(1)); }},
        {"KeyIsRightWeighted", [&] { EXPECT_FALSE(c->KeyIsRightWeighted(0)); }},
        {"KeyGetLeftWeight", [&] { EXPECT_EQ(c->KeyGetLeftWeight(1), 0.0f); }},
        {"KeyGetRightWeight", [&] { EXPECT_EQ(c->KeyGetRightWeight(0), 0.0f); }},
        {"KeyGetLeftVelocity", [&] { EXPECT_EQ(c->KeyGetLeftVelocity(1), 0.0f); }},
        {"KeyGetRightVelocity", [&] { EXPECT_EQ(c->KeyGetRightVelocity(0), 0.0f); }},
        {"EvaluateLeftDerivative", [&] { EXPECT_EQ(c->EvaluateLeftDerivative(At(1)), 0.0f); }},
        {"EvaluateRightDerivative", [&] { EXPECT_EQ(c->EvaluateRightDerivative(At(1)), 0.0f); }},
        {"GetColor", [&] { EXPECT_EQ(c->GetColor(), nullptr); }},
    });
    // The setters change nothing and stop at the missing engine.
    c->KeySetTCB(0, At(0), 1.0f);
    c->KeySetTangentMode(0, F::TangeantUser);
    c->KeyMultValue(0, 2.0f);
    c->KeyMultTangent(0, 2.0f);
    c->KeySetBreak(0, true);
    c->KeySetLeftDerivative(1, 1.0f);
    c->KeySetRightDerivative(0, 1.0f);
    c->KeySetLeftTangentInfo(1, none);
    c->KeySetRightTangentInfo(0, none);
    c->KeySetLeftWeight(1, 0.5f);
    c->KeySetRightWeight(0, 0.5f);
    const float colour[3] = {1, 1, 1};
    c->SetColor(colour);
    // After all the setters, the count is still 0, which shows that none of them created an
    // engine.
    EXPECT_EQ(c->KeyGetCount(), 0);
    // KeyGet with no engine still returns a handle, holding a default key at time 0.
    FbxAnimCurveKeyHandle handle = c->KeyGet(0);
    EXPECT_EQ(handle.GetTime(), FbxTime(0)) << "a default key";
}

}  // namespace anim_curve_rows_test
