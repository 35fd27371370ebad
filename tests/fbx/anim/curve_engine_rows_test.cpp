// One row per curve-engine query that no other test runs: tangent display,
// flat auto keys, neighbour slopes, the bias and derivative pair forms and
// the extremum values of a segment.
#include "tests/fbx/anim/curve_support.h"
#include "tests/fixtures/Rows.h"

using namespace curve_test;

namespace {

using F = KFCurveFlag;

// Keys at 0, 1, 2 s holding 0, 2 and 1, cubic with the given tangent mode
// and data words.
CurvePtr Keys(int tangentMode, float data0 = 0.0f, float data1 = 0.0f)
{
    CurvePtr curve = NewCurve();
    // The values give a slope of +2 on the first segment and -1 on the second, which the
    // neighbour-slope and bias rows below rely on.
    const float values[] = {0.0f, 2.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        KFCurveKey key;
        // Every key gets the same two data words, so key 1's left bias (key 0's word 1) and its
        // right bias (its own word 0) are data1 and data0.
        key.Set(Sec(i), values[i], F::Cubic, tangentMode, data0, data1);
        curve->KeyAdd(Sec(i), key);
    }
    return curve;
}

} // namespace

TEST(CurveEngineRows, QueryRows)
{
    VELDRUN::Testing::RunRows({
        {"KeyTangentHideAll clears both display bits of every key",
         [] {
             ChangeLog log;  // outlives the curve, which reports its end
             CurvePtr curve = Keys(F::TangeantUser);
             for (int i = 0; i < 3; ++i)
                 curve->KeyGetEntry(i).mAttr->mFlags |= F::TangeantShowMask;
             // The callback is registered only after the direct edits, so a record seen at the end
             // can come only from KeyTangentHideAll.
             curve->CallbackRegister(&ChangeLog::Callback, &log);
             curve->KeyTangentHideAll();
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(curve->KeyGet(i).mFlags & F::TangeantShowMask, 0u) << i;
             // Only the display bits may change; the tangent mode of a key must survive the hide.
             EXPECT_EQ(curve->KeyGetTangentMode(1), static_cast<int>(F::TangeantUser)) << "nothing else";
             EXPECT_FALSE(log.records.empty());
         }},
        {"HasFlatAutoKey finds an auto key after the first with both words 0",
         [] {
             // All three keys are auto with both words 0, so key 1, the first after key 0,
             // qualifies.
             EXPECT_TRUE(Keys(F::TangeantAuto)->HasFlatAutoKey());
             // A data0 of 10 puts a nonzero word 0 on every key, so no key is flat.
             EXPECT_FALSE(Keys(F::TangeantAuto, 10.0f)->HasFlatAutoKey());
             EXPECT_FALSE(Keys(F::TangeantAuto | F::GenericBreak)->HasFlatAutoKey()) << "a broken key is not plain auto";
             EXPECT_FALSE(Keys(F::TangeantUser)->HasFlatAutoKey());
             // A curve whose only key is key 0 has no key after the first to test.
             CurvePtr one = NewCurve();
             AddKey(*one, 0.0, 1.0f, F::Cubic);
             EXPECT_FALSE(one->HasFlatAutoKey()) << "the first key does not count";
         }},
        {"KeyIsFlatAuto is true for an auto key whose auto values are 0",
         [] {
             CurvePtr flat = Keys(F::TangeantAuto);
             // Key 1's left auto value is key 0's word 1 and its right auto value its own word 0,
             // both 0 here.
             EXPECT_TRUE(flat->KeyIsFlatAuto(1));
             CurvePtr biased = Keys(F::TangeantAuto, 20.0f);
             // Word 0 of 20 gives key 1 a right auto value of 20, so it is not flat even though
             // its left value is 0.
             EXPECT_FALSE(biased->KeyIsFlatAuto(1));
             EXPECT_FALSE(Keys(F::TangeantUser)->KeyIsFlatAuto(1));
         }},
        {"KeyGetNeighbourSlopes answers the slopes to both neighbours, copied at the ends",
         [] {
             CurvePtr curve = Keys(F::TangeantAuto);
             double sL = 0, sR = 0;
             // Key 1 at (1 s, 2): the left slope is (2 - 0) / 1 = 2 and the right slope is (1 - 2)
             // / 1 = -1.
             curve->KeyGetNeighbourSlopes(1, sL, sR);
             EXPECT_DOUBLE_EQ(sL, 2.0);
             EXPECT_DOUBLE_EQ(sR, -1.0);
             // Key 0 has no left neighbour, so sL copies its right slope of 2.
             curve->KeyGetNeighbourSlopes(0, sL, sR);
             EXPECT_DOUBLE_EQ(sL, 2.0);
             EXPECT_DOUBLE_EQ(sR, 2.0);
             // Key 2 has no right neighbour, so sR copies its left slope of -1.
             curve->KeyGetNeighbourSlopes(2, sL, sR);
             EXPECT_DOUBLE_EQ(sL, -1.0);
             EXPECT_DOUBLE_EQ(sR, -1.0);
         }},
        {"KeyDerivativesFromBiases gives the derivatives an auto key with those biases has",
         [] {
             CurvePtr curve = Keys(F::TangeantAuto | F::GenericBreak, 30.0f, -40.0f);
             // Key 1's left bias is key 0's word 1, its right bias its own word 0.
             float left = 0, right = 0;
             // The biases are given in the order left -40, right 30, matching the words stored in
             // the curve, so the result must equal the derivatives the curve itself computes for
             // key 1.
             curve->KeyDerivativesFromBiases(1, -40.0, 30.0, left, right);
             EXPECT_FLOAT_EQ(left, curve->KeyGetLeftDerivative(1));
             EXPECT_FLOAT_EQ(right, curve->KeyGetRightDerivative(1));
             double sL = 0, sR = 0;
             curve->KeyGetNeighbourSlopes(1, sL, sR);
             float left2 = 0, right2 = 0;
             // This overload takes the slopes 2 and -1 directly instead of a key index, and must
             // give bit-for-bit the same derivatives.
             curve->KeyDerivativesFromBiases(sL, sR, -40.0, 30.0, left2, right2);
             EXPECT_EQ(left2, left) << "the form taking the slopes agrees";
             EXPECT_EQ(right2, right);
         }},
        {"KeyBiasesFromDerivatives inverts it",
         [] {
             CurvePtr curve = Keys(F::TangeantAuto | F::GenericBreak);
             float left = 0, right = 0;
             // The biases 25 and -60 exist only in this conversion, since every stored word is 0,
             // so the round trip tests the formulas alone.
             curve->KeyDerivativesFromBiases(1, 25.0, -60.0, left, right);
             float leftBias = 0, rightBias = 0;
             curve->KeyBiasesFromDerivatives(1, left, right, leftBias, rightBias);
             // The inverse may only drift by float rounding, so a tolerance of 1e-3 is allowed on
             // a bias of that size.
             EXPECT_NEAR(leftBias, 25.0f, 1e-3);
             EXPECT_NEAR(rightBias, -60.0f, 1e-3);
             double sL = 0, sR = 0;
             curve->KeyGetNeighbourSlopes(1, sL, sR);
             float leftBias2 = 0, rightBias2 = 0;
             curve->KeyBiasesFromDerivatives(sL, sR, left, right, leftBias2, rightBias2);
             EXPECT_EQ(leftBias2, leftBias);
             EXPECT_EQ(rightBias2, rightBias);
         }},
        {"FindExtremumValues answers the values at the segment's extrema",
         [] {
             CurvePtr curve = NewCurve();
             // Word 0 of key 0 (4) is its right slope and word 1 (-4) is key 1's left slope, so
             // the Bezier points are 0, 4/3, 4/3, 0, and at u = 0.5 this gives 0.375 * 8/3 = 1.
             AddUserKey(*curve, 0.0, 0.0f, 4.0f, -4.0f);
             AddUserKey(*curve, 1.0, 0.0f, 0.0f, 0.0f);
             float v1 = -9, v2 = -9;
             ASSERT_EQ(curve->FindExtremumValues(0, v1, v2), 1);
             EXPECT_NEAR(v1, 1.0f, 1e-5) << "the top of the arch at 0.5 s";
             EXPECT_EQ(v2, -9.0f) << "untouched";
             FbxTime t1, t2;
             float w1 = 0, w2 = 0;
             // FindExtrema must report the same value as FindExtremumValues, together with the
             // times.
             EXPECT_EQ(curve->FindExtrema(0, t1, w1, t2, w2), 1);
             EXPECT_EQ(w1, v1);
             CurvePtr line = NewCurve();
             // A straight segment from 0 to 1 has no turning point, so the count is 0.
             AddKey(*line, 0.0, 0.0f);
             AddKey(*line, 1.0, 1.0f);
             EXPECT_EQ(line->FindExtremumValues(0, v1, v2), 0);
         }},
    });
}

namespace {

// An index counted over the extrapolation copies of five keys (0 to 4):
// each copy holds four keys, as its end next to the keys (or the copy
// before) is that key itself. A repeated copy runs 1, 2, 3, 4 after the
// keys and 0, 1, 2, 3 before them; a mirrored one runs backwards on the
// copy next to the keys and forwards on the one beyond.
struct ExtendedIndexRow
{
    // The label that ForEachRow reports for a failing row.
    const char* name;
    // Extrapolation modes and copy counts before and after the keys; the count decides how many
    // four-key copies the extended index spans.
    int preMode, preCount, postMode, postCount;
    // The extended index handed to KeyMapExtendedIndex.
    int n;
    // The expected key index and region. Region 1 is the copies before the keys, 2 the keys, 3 the
    // copies after and 4 beyond every copy.
    int key, region;
};

} // namespace

TEST(CurveEngineRows, ExtendedIndexRows)
{
    using E = KFCurveExtrapolation;
    // For example, with mirror and two copies before, index 7 is the last slot of the nearer copy
    // (4 to 7), which runs backwards 4, 3, 2, 1, so it maps to key 1.
    const ExtendedIndexRow rows[] = {
        // Two copies before the keys: indices 0-7 are the copies, 8-12 the keys.
        {"before: repetition, the key before the first", E::Repetition, 2, E::Constant, 0, 7, 3, 1},
        {"before: repetition, the start of the nearer copy", E::Repetition, 2, E::Constant, 0, 4, 0, 1},
        {"before: repetition, the end of the farther copy", E::Repetition, 2, E::Constant, 0, 3, 3, 1},
        {"before: repetition, the very first", E::Repetition, 2, E::Constant, 0, 0, 0, 1},
        {"before: mirror, the key before the first reflects key 1", E::Mirror, 2, E::Constant, 0, 7, 1, 1},
        {"before: mirror, the nearer copy starts at the last key", E::Mirror, 2, E::Constant, 0, 4, 4, 1},
        {"before: mirror, the farther copy runs forwards", E::Mirror, 2, E::Constant, 0, 3, 3, 1},
        {"before: mirror, the very first", E::Mirror, 2, E::Constant, 0, 0, 0, 1},
        {"before: constant, the first key", E::Constant, 2, E::Constant, 0, 5, 0, 1},
        {"before: the keys start after the copies", E::Mirror, 2, E::Constant, 0, 8, 0, 2},
        // Two copies after the keys: indices 0-4 are the keys, 5-12 the copies.
        {"after: mirror, the key after the last reflects key 3", E::Constant, 0, E::Mirror, 2, 5, 3, 3},
        {"after: mirror, the nearer copy ends at the first key", E::Constant, 0, E::Mirror, 2, 8, 0, 3},
        {"after: mirror, the farther copy runs forwards", E::Constant, 0, E::Mirror, 2, 9, 1, 3},
        {"after: mirror, the very last", E::Constant, 0, E::Mirror, 2, 12, 4, 3},
        {"after: repetition, the farther copy", E::Constant, 0, E::Repetition, 2, 10, 2, 3},
        {"after: constant, the last key", E::Constant, 0, E::Constant, 2, 6, 4, 3},
        {"after: beyond every copy, the last key", E::Constant, 0, E::Mirror, 2, 13, 4, 4},
    };
    VELDRUN::Testing::ForEachRow(rows, [](const ExtendedIndexRow& row) {
        CurvePtr curve = NewCurve();
        // Five keys at 0 to 4 s, each holding its own index as value.
        for (int i = 0; i < 5; ++i)
            AddKey(*curve, i, static_cast<float>(i));
        curve->SetPreExtrapolation(row.preMode);
        curve->SetPreExtrapolationCount(row.preCount);
        curve->SetPostExtrapolation(row.postMode);
        curve->SetPostExtrapolationCount(row.postCount);
        // For example, two copies give 5 + 4 * 2 = 13 indices, 0 to 12. This holds for constant
        // mode too, and index 13 is the first one past every copy.
        ASSERT_EQ(curve->KeyGetCountAll(), 5 + 4 * (row.preCount + row.postCount));
        int region = -1;
        // The region argument is an output and starts at -1, so a call that never writes it fails
        // the next check.
        EXPECT_EQ(curve->KeyMapExtendedIndex(row.n, region), row.key);
        EXPECT_EQ(region, row.region);
    });
}
