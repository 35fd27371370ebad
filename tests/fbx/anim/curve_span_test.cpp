/*
 * Tests the curve operations that work on a span of keys: keep-shape insertion, keying the cached
 * evaluation, replacing a span from another curve (plain, scaled and offset), moving and
 * offsetting keys, and appending one curve to another. Each test builds its curves with NewCurve,
 * AddKey, AddUserKey or the local LinearRamp and CubicCurve helpers. It runs one operation and
 * then checks key counts, values, times, tangent modes and shared attribute pointers, or compares
 * sampled evaluations taken before and after. The last test runs each tension, continuity and
 * keep-shape case of KeyAddCached as a separate named row through RunRows.
 */
#include "tests/fbx/anim/curve_support.h"
#include "tests/fixtures/Rows.h"

using namespace curve_test;

namespace {

// Puts keys at whole seconds 0 to keys - 1, each with value slope times its second. LinearRamp(3)
// gives (0,0), (1,1), (2,2), and LinearRamp(2, 10.0f) gives (0,0), (1,10).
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
    // On the ramp (0,0) to (1,10), a key at 0.25 s lands between keys 0 and 1. It therefore takes
    // index 1 and the value the segment already had there: 10 × 0.25 = 2.5.
    int index = line->KeyInsertKeepShape(Sec(0.25));
    EXPECT_EQ(index, 1);
    ASSERT_EQ(line->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(line->KeyGetValue(1), 2.5f);
    // Times -1 and 2 s lie outside the keys, where the expected values 0 and 10 are the end values
    // held flat. Inside, every sample must still be 10·t after the split.
    for (double t : {-1.0, 0.1, 0.25, 0.6, 0.9, 2.0})
        EXPECT_NEAR(line->Evaluate(Sec(t)), t < 0 ? 0.0 : t > 1 ? 10.0 : 10.0 * t, 1e-5) << t;

    // At an existing key: its index, nothing added.
    EXPECT_EQ(line->KeyInsertKeepShape(Sec(1.0)), 2);
    EXPECT_EQ(line->KeyGetCount(), 3);

    // A cubic segment split with the curve's own derivative keeps its values.
    CurvePtr cubic = NewCurve();
    // Two user keys 2 s apart form a single cubic segment. The nine samples at 0, 0.25, …, 2.0 s
    // taken before the split are the reference the split must reproduce within 1e-4.
    AddUserKey(*cubic, 0.0, 0.0f, 3.0f, -1.0f);
    AddUserKey(*cubic, 2.0, 1.0f, 0.0f, 0.0f);
    float before[9];
    for (int i = 0; i < 9; ++i)
        before[i] = cubic->Evaluate(Sec(i * 0.25));
    // 0.7 s falls inside the only segment, so the new key gets index 1 between the two user keys.
    EXPECT_EQ(cubic->KeyInsertKeepShape(Sec(0.7)), 1);
    ASSERT_EQ(cubic->KeyGetCount(), 3);
    EXPECT_EQ(cubic->KeyGetTangentMode(1), 0x400);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(cubic->Evaluate(Sec(i * 0.25)), before[i], 1e-4) << i;

    // Past the last key or on an empty curve it is a plain insert.
    CurvePtr empty = NewCurve();
    // With no keys there is no segment to split. The key inserted at index 0 takes the default
    // value 4.0 and the same flag word a plain key.Set gives in the storage tests.
    empty->SetDefaultValue(4.0f);
    EXPECT_EQ(empty->KeyInsertKeepShape(Sec(1.0)), 0);
    EXPECT_EQ(empty->KeyGetValue(0), 4.0f);
    EXPECT_EQ(empty->KeyGet(0).mFlags, 0x2108u);
}

TEST(CurveSpan, KeyingAtTheCachedTime)
{
    // LinearRamp(3) has keys at 0, 1 and 2 s. The cache is set to 1 s, the time of key 1, with
    // value 7, and the modification count taken here must not move.
    CurvePtr curve = LinearRamp(3);
    uint32_t count = curve->GetModificationCount();
    // Keep-shape continuity at an existing key changes nothing.
    curve->SetEvaluationCache(Sec(1.0), 7.0);
    // Keep-shape with attributes at an existing key leaves key 1 at its own value 1. The cached 7
    // is ignored.
    curve->KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, KFCurve::ContinuityKeepShape, true);
    EXPECT_EQ(curve->KeyGetValue(1), 1.0f);
    EXPECT_EQ(curve->GetModificationCount(), count);

    // Without attributes an existing key only takes the cached value.
    curve->SetEvaluationCache(Sec(1.0), 7.0);
    // With setAttributes false, the existing key 1 takes the cached 7 but keeps its linear
    // interpolation, even though Cubic is passed.
    curve->KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, KFCurve::ContinuitySmooth, false);
    EXPECT_EQ(curve->KeyGetValue(1), 7.0f);
    EXPECT_EQ(curve->KeyGetInterpolation(1), KFCurveFlag::Linear);

    // A broken auto key with the tension continuity: break bit and flat auto values.
    curve->KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, KFCurve::ContinuityTension, true,
                        Sec(1.5));
    // The explicit time 1.5 s puts the new key between keys 1 and 2, making it index 2 of four.
    // Its value still comes from the cache set at 1 s, so it is 7.0.
    ASSERT_EQ(curve->KeyGetCount(), 4);
    EXPECT_EQ(curve->KeyGetTangentMode(2), 0x900);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(2), 7.0f) << "the cached value";

    // No cached time: nothing.
    CurvePtr other = LinearRamp(2);
    // After the reset there is no cached time, so the call adds nothing, and no explicit time is
    // given to fall back on.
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
    // LinearRamp(7) holds values 0 to 6 at 0 to 6 s. The 1 s offset shifts the source's keys at 1,
    // 2 and 3 s to 2, 3 and 4 s, and with open ends only target keys 2 to 4 are replaced, so the
    // count stays 7.
    curve->Replace(*source, FbxTime(KFCurve::OpenStart), FbxTime(KFCurve::OpenEnd), false, false, Sec(1.0));
    ASSERT_EQ(curve->KeyGetCount(), 7);
    const float expected[] = {0, 1, 10, 20, 30, 5, 6};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(curve->KeyGetValue(i), expected[i]) << i;
        EXPECT_EQ(curve->KeyGetTime(i), Sec(i)) << i;
    }
    // Key 3 holds source key 1's attribute pointer itself, so the replace shares attributes with
    // the source rather than holding a different one.
    EXPECT_EQ(curve->KeyGetEntry(3).mAttr, source->KeyGetEntry(1).mAttr);

    // An empty source with fill: flat keys with the source default around the span.
    CurvePtr filled = LinearRamp(5);
    CurvePtr blank = NewCurve();
    blank->SetDefaultValue(-1.0f);
    // The span 1 to 3 s is replaced from an empty source with both fill flags on. At 2 s the curve
    // reads the source default -1, while its first and last keys keep 0 and 4.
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
    // The source is flat at 10 on keys at 0, 1 and 2 s. The expected 10, 5 and 0 show each value
    // multiplied by a factor running from the first float (1.0) at the first key to the second
    // (0.0) at the last, so the middle key gets 0.5.
    scaled->ReplaceScaled(*source, FbxTime(KFCurve::OpenStart), FbxTime(KFCurve::OpenEnd), 1.0f, 0.0f, false, false,
                          FbxTime(0));
    ASSERT_EQ(scaled->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(scaled->KeyGetValue(0), 10.0f);
    EXPECT_FLOAT_EQ(scaled->KeyGetValue(1), 5.0f);
    EXPECT_FLOAT_EQ(scaled->KeyGetValue(2), 0.0f);

    CurvePtr target = LinearRamp(6);
    // The source span 0 to 1 s, shifted by 2 s, lands on target keys 2 and 3, and each becomes 2.0
    // - 10 = -8. Key 1 before the span keeps 1, and the keys after it get 100 added, so 4 becomes
    // 104 and 5 becomes 105.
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
    // Moving key 0 from 0 s to 0.5 s keeps it before key 1 at 1 s, so only its time changes and
    // its index stays 0.
    EXPECT_EQ(curve->KeyMove(0, Sec(0.5)), 0);
    EXPECT_EQ(curve->KeyGetTime(0), Sec(0.5));
    // Past its neighbour: taken out and added again.
    EXPECT_EQ(curve->KeyMove(0, Sec(1.5)), 1);
    // After the move to 1.5 s the keys are 1 s (value 1), 1.5 s (value 0) and 2 s (value 2), so
    // the moved key with value 0 sits at index 1.
    EXPECT_EQ(curve->KeyGetTime(1), Sec(1.5));
    EXPECT_EQ(curve->KeyGetValue(1), 0.0f);
    // Onto a key: pushed on by the minimal gap.
    EXPECT_EQ(curve->KeyMove(0, Sec(2.0)), 2);
    // The key at 1 s moved to 2.0 s meets the key already there and is placed one minimum key
    // spacing after it, becoming index 2. The loop then checks that times stay strictly
    // increasing.
    EXPECT_EQ(curve->KeyGetTime(2).Get(), Sec(2.0).Get() + KFCurve::GetMinimumKeySpacing().Get());
    for (int i = 1; i < curve->KeyGetCount(); ++i)
        EXPECT_LT(curve->KeyGetTime(i - 1), curve->KeyGetTime(i));

    CurvePtr shifted = LinearRamp(3);
    // Every key moves 1 s later and gains 2.0 in value: key 0 goes to 1 s, and key 2's value goes
    // from 2 to 4.
    EXPECT_TRUE(shifted->KeyOffsetAll(false, Sec(1.0), 2.0f));
    EXPECT_EQ(shifted->KeyGetTime(0), Sec(1.0));
    EXPECT_EQ(shifted->KeyGetValue(2), 4.0f);
    CurvePtr empty = NewCurve();
    // An empty curve has no keys to offset, so the value offset goes to its default: 0 + 2 = 2.
    empty->KeyOffsetAll(false, Sec(1.0), 2.0f);
    EXPECT_EQ(empty->GetDefaultValue(), 2.0f);

    // A selected key moved onto its neighbour is re-added past it.
    CurvePtr selected = LinearRamp(3);
    selected->KeyGetEntry(0).mAttr->mFlags |= KFCurveFlag::SelectKey;
    // Only key 0 is selected. Moved by 1 s with value +5, it lands on key 1 at 1 s and is re-added
    // past it. Index 0 is now the old key 1 (value 1), and index 1 is the moved key with value 0 +
    // 5.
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
    // The source keys at 0 and 1 s are placed from 2 s on, after the curve's own keys at 0 and 1
    // s. That gives four keys, with the source's 5 and 6 at 2 and 3 s.
    curve->AppendCurve(*source, Sec(2.0), 0.0f, KFCurveDefaultWeight, 0.0f, 0.0f, false, false);
    ASSERT_EQ(curve->KeyGetCount(), 4);
    EXPECT_EQ(curve->KeyGetTime(2), Sec(2.0));
    EXPECT_EQ(curve->KeyGetValue(3), 6.0f);
    // As with Replace, the appended key holds the source's attribute pointer itself.
    EXPECT_EQ(curve->KeyGetEntry(3).mAttr, source->KeyGetEntry(1).mAttr);

    CurvePtr overlap = LinearRamp(2);
    // Appended from 0.5 s, the source keys land at 0.5 and 1.5 s, interleaved with the existing
    // keys. The count is still four, and key 1 holds the source's first value, 5.
    overlap->AppendCurve(*source, Sec(0.5), KeyLeftTangent());
    ASSERT_EQ(overlap->KeyGetCount(), 4);
    EXPECT_EQ(overlap->KeyGetValue(1), 5.0f);
    EXPECT_EQ(overlap->KeyGetTime(3), Sec(1.5));
    CurvePtr none = NewCurve();
    // An empty source leaves the curve's four keys as they were.
    overlap->AppendCurve(*none, Sec(9.0), KeyLeftTangent());
    EXPECT_EQ(overlap->KeyGetCount(), 4);
}

namespace {

// A cubic curve through (0, 0), (1, 2), (2, 1), (3, 3) with the given
// tangent mode on every key: user keys with one slope on both sides, auto
// keys with no bias.
CurvePtr CubicCurve(int tangentMode)
{
    CurvePtr curve = NewCurve();
    const float values[] = {0.0f, 2.0f, 1.0f, 3.0f};
    const float slopes[] = {-0.5f, 0.0f, 0.5f, 1.0f, 0.0f};
    // Only user tangent modes get the slopes; for any other mode both slope arguments are 0.0f.
    const bool user = (tangentMode & KFCurveFlag::TangeantUser) != 0;
    for (int i = 0; i < 4; ++i)
    {
        KFCurveKey key;
        // Key i takes slopes[i] and slopes[i + 1] as its two slope arguments, so the five-entry
        // table covers four keys.
        key.Set(Sec(i), values[i], KFCurveFlag::Cubic, tangentMode, user ? slopes[i] : 0.0f,
                user ? slopes[i + 1] : 0.0f);
        curve->KeyAdd(Sec(i), key);
    }
    return curve;
}

// Takes seventeen samples from -0.5 to 3.5 s every 0.25 s. The keys span 0 to 3 s, so two samples
// on each side also cover extrapolation.
std::vector<float> Samples(KFCurve& curve)
{
    std::vector<float> values;
    for (int i = -2; i <= 14; ++i)
        values.push_back(curve.Evaluate(Sec(i * 0.25)));
    return values;
}

void ExpectSameShape(KFCurve& curve, const std::vector<float>& before, float tolerance)
{
    std::vector<float> after = Samples(curve);
    // Sample i was taken at (i - 2) × 0.25 s, which is the time the failure message reports.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], tolerance) << "at " << (static_cast<int>(i) - 2) * 0.25 << " s";
}

// Keys the curve at t with its own value there, as a caller keying the
// current value does.
void KeyOwnValue(KFCurve& curve, double t, int interpolation, int tangentMode, int continuity,
                 bool setAttributes = true)
{
    // The cache holds the curve's own value at t, so a keep-shape key added there must leave every
    // sample unchanged.
    curve.SetEvaluationCache(Sec(t), curve.Evaluate(Sec(t)));
    curve.KeyAddCached(nullptr, interpolation, tangentMode, continuity, setAttributes);
}

} // namespace

// The tension, continuity and keep-shape branches of keying at the cached
// time, one row each.
TEST(CurveSpan, KeyingAtTheCachedTimeRows)
{
    using F = KFCurveFlag;
    VELDRUN::Testing::RunRows({
        {"a smooth TCB key has tension, continuity and bias 0",
         [] {
             CurvePtr curve = LinearRamp(2);
             curve->SetEvaluationCache(Sec(0.5), 3.0);
             // 0.5 s lies between the ramp's keys at 0 and 1 s, so a new key is added at index 1
             // with the cached 3.0.
             curve->KeyAddCached(nullptr, F::Cubic, F::TangeantTCB, KFCurve::ContinuitySmooth, true);
             ASSERT_EQ(curve->KeyGetCount(), 3);
             EXPECT_EQ(curve->KeyGetValue(1), 3.0f);
             EXPECT_EQ(curve->KeyGetTangentMode(1), static_cast<int>(F::TangeantTCB));
             EXPECT_EQ(curve->KeyGetInterpolation(1), static_cast<int>(F::Cubic));
             // Data words 0, 1 and 2 are the tension, continuity and bias the row names refer to;
             // the smooth continuity leaves all three at 0.
             for (int word : {0, 1, 2})
                 EXPECT_EQ(curve->KeyGetDataFloat(1, word), 0.0f) << word;
         }},
        {"a TCB key with the tension continuity has tension 1",
         [] {
             CurvePtr curve = LinearRamp(2);
             curve->SetEvaluationCache(Sec(0.5), 3.0);
             curve->KeyAddCached(nullptr, F::Cubic, F::TangeantTCB, KFCurve::ContinuityTension, true);
             ASSERT_EQ(curve->KeyGetCount(), 3);
             EXPECT_EQ(curve->KeyGetTangentMode(1), static_cast<int>(F::TangeantTCB));
             EXPECT_EQ(curve->KeyGetDataFloat(1, 0), 1.0f);
             EXPECT_EQ(curve->KeyGetDataFloat(1, 1), 0.0f);
             EXPECT_EQ(curve->KeyGetDataFloat(1, 2), 0.0f);
         }},
        {"a TCB key with the break continuity has continuity -1",
         [] {
             CurvePtr curve = LinearRamp(2);
             curve->SetEvaluationCache(Sec(0.5), 3.0);
             curve->KeyAddCached(nullptr, F::Cubic, F::TangeantTCB, KFCurve::ContinuityBreak, true);
             ASSERT_EQ(curve->KeyGetCount(), 3);
             EXPECT_EQ(curve->KeyGetDataFloat(1, 0), 0.0f);
             EXPECT_EQ(curve->KeyGetDataFloat(1, 1), -1.0f);
             EXPECT_EQ(curve->KeyGetDataFloat(1, 2), 0.0f);
         }},
        {"an existing key re-set as TCB takes the cached value and the tension",
         [] {
             CurvePtr curve = LinearRamp(3);
             curve->SetEvaluationCache(Sec(1.0), 5.0);
             // Key 1 already sits at 1 s, so no key is added. The existing key takes the cached
             // 5.0, the TCB mode and tension 1.
             curve->KeyAddCached(nullptr, F::Cubic, F::TangeantTCB, KFCurve::ContinuityTension, true);
             ASSERT_EQ(curve->KeyGetCount(), 3);
             EXPECT_EQ(curve->KeyGetValue(1), 5.0f);
             EXPECT_EQ(curve->KeyGetTangentMode(1), static_cast<int>(F::TangeantTCB));
             EXPECT_EQ(curve->KeyGetDataFloat(1, 0), 1.0f);
         }},
        {"a user key with the break continuity is flat on both sides",
         [] {
             CurvePtr curve = CubicCurve(F::TangeantUser);
             curve->SetEvaluationCache(Sec(0.5), 2.0);
             // CubicCurve keys sit at 0 to 3 s, so 0.5 s adds a fifth key at index 1. With the
             // break continuity, both of its derivatives are 0.
             curve->KeyAddCached(nullptr, F::Cubic, F::TangeantUser, KFCurve::ContinuityBreak, true);
             ASSERT_EQ(curve->KeyGetCount(), 5);
             EXPECT_EQ(curve->KeyGetValue(1), 2.0f);
             EXPECT_EQ(curve->KeyGetTangentMode(1), static_cast<int>(F::TangeantUser));
             EXPECT_EQ(curve->KeyGetLeftDerivative(1), 0.0f);
             EXPECT_EQ(curve->KeyGetRightDerivative(1), 0.0f);
         }},
        {"a new last key gives the previous key its saved right tangent back",
         [] {
             CurvePtr curve = NewCurve();
             AddUserKey(*curve, 0.0, 0.0f, 1.5f, 0.5f);
             AddUserKey(*curve, 1.0, 1.0f, -2.0f, 0.0f);
             // Key 1 is the last key before the call. After a new key is added at 2 s, the checks
             // show its right derivative equals the left one it had.
             const float left = curve->KeyGetLeftDerivative(1);
             curve->SetEvaluationCache(Sec(2.0), 3.0);
             curve->KeyAddCached(nullptr, F::Cubic, F::TangeantUser, KFCurve::ContinuitySmooth, true);
             ASSERT_EQ(curve->KeyGetCount(), 3);
             EXPECT_EQ(curve->KeyGetValue(2), 3.0f);
             // Its left record stood for both sides: the key stays smooth.
             EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), left);
             EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), left);
             EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), 1.5f) << "the key before is untouched";
         }},
        {"a new first key gives the next key its saved left tangent back",
         [] {
             CurvePtr curve = NewCurve();
             AddUserKey(*curve, 1.0, 1.0f, 0.75f, 0.5f);
             AddUserKey(*curve, 2.0, 2.0f, 0.0f, 0.0f);
             const float right = curve->KeyGetRightDerivative(0);
             // 0 s lies before the first key at 1 s, so the new key becomes index 0. The old first
             // key, now index 1, gets its right derivative on both sides.
             curve->SetEvaluationCache(Sec(0.0), -1.0);
             curve->KeyAddCached(nullptr, F::Cubic, F::TangeantUser, KFCurve::ContinuitySmooth, true);
             ASSERT_EQ(curve->KeyGetCount(), 3);
             EXPECT_EQ(curve->KeyGetValue(0), -1.0f);
             EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), right);
             EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), right);
         }},
        {"a new first key next to a broken auto key gives it left auto value 100",
         [] {
             CurvePtr curve = CubicCurve(F::TangeantAuto | F::GenericBreak);
             curve->SetEvaluationCache(Sec(-1.0), 0.0);
             // -1 s lies before the first key at 0 s, so the new key takes index 0 and its
             // neighbour becomes index 1.
             curve->KeyAddCached(nullptr, F::Cubic, F::TangeantAuto, KFCurve::ContinuitySmooth, true);
             ASSERT_EQ(curve->KeyGetCount(), 5);
             EXPECT_EQ(curve->KeyGetLeftAuto(1), 100.0f);
         }},
        {"keep shape between auto keys refits their auto values",
         [] {
             CurvePtr curve = CubicCurve(F::TangeantAuto);
             const std::vector<float> before = Samples(*curve);
             // 1.4 s splits the segment from 1 to 2 s, so the new key is index 2 of five.
             KeyOwnValue(*curve, 1.4, F::Cubic, F::TangeantAuto, KFCurve::ContinuityKeepShape);
             ASSERT_EQ(curve->KeyGetCount(), 5);
             EXPECT_EQ(curve->KeyGetTangentMode(2), static_cast<int>(F::TangeantAuto));
             ExpectSameShape(*curve, before, 1e-3f);
         }},
        {"keep shape between user keys keeps the shape",
         [] {
             CurvePtr curve = CubicCurve(F::TangeantUser);
             const std::vector<float> before = Samples(*curve);
             KeyOwnValue(*curve, 1.3, F::Cubic, F::TangeantUser, KFCurve::ContinuityKeepShape);
             ASSERT_EQ(curve->KeyGetCount(), 5);
             ExpectSameShape(*curve, before, 1e-3f);
         }},
        {"keep shape between TCB keys recomputes tension, continuity and bias",
         [] {
             CurvePtr curve = NewCurve();
             const float values[] = {0.0f, 2.0f, 1.0f, 3.0f};
             for (int i = 0; i < 4; ++i)
             {
                 KFCurveKey key;
                 key.SetTCB(Sec(i), values[i], 0.0f, 0.0f, 0.0f);
                 curve->KeyAdd(Sec(i), key);
             }
             const std::vector<float> before = Samples(*curve);
             // TCB keys are checked to 1e-2, looser than the 1e-3 used for the auto and user rows.
             KeyOwnValue(*curve, 1.3, F::Cubic, F::TangeantTCB, KFCurve::ContinuityKeepShape);
             ASSERT_EQ(curve->KeyGetCount(), 5);
             EXPECT_EQ(curve->KeyGetTangentMode(2), static_cast<int>(F::TangeantTCB));
             ExpectSameShape(*curve, before, 1e-2f);
         }},
        {"keep shape in a weighted segment splits the weights",
         [] {
             CurvePtr curve = CubicCurve(F::TangeantUser);
             // Key 1 is made weighted on both sides. The segment from 1 to 2 s then gets right
             // weight 0.6 on key 1 and left weight 0.2 on key 2, and the 1.5 s key splits that
             // segment.
             curve->KeySetTangentWeightMode(1, F::WeightedMask, F::WeightedMask);
             curve->KeySetRightTangentWeight(1, 0.6f);
             curve->KeySetLeftTangentWeight(2, 0.2f);
             const std::vector<float> before = Samples(*curve);
             KeyOwnValue(*curve, 1.5, F::Cubic, F::TangeantUser, KFCurve::ContinuityKeepShape);
             ASSERT_EQ(curve->KeyGetCount(), 5);
             EXPECT_EQ(curve->KeyGetWeightedMode(1), static_cast<int>(F::WeightedMask));
             EXPECT_EQ(curve->KeyGetWeightedMode(2), static_cast<int>(F::WeightedMask));
             // Each half of the segment holds its share of the weights.
             EXPECT_NE(curve->KeyGetRightTangentWeight(1), 0.6f);
             // The weighted split is checked to 2e-3, slightly looser than the unweighted rows.
             ExpectSameShape(*curve, before, 2e-3f);
         }},
    });
}
