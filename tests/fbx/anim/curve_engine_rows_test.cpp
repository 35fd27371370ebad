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
    const float values[] = {0.0f, 2.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        KFCurveKey key;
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
             curve->CallbackRegister(&ChangeLog::Callback, &log);
             curve->KeyTangentHideAll();
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(curve->KeyGet(i).mFlags & F::TangeantShowMask, 0u) << i;
             EXPECT_EQ(curve->KeyGetTangentMode(1), static_cast<int>(F::TangeantUser)) << "nothing else";
             EXPECT_FALSE(log.records.empty());
         }},
        {"HasFlatAutoKey finds an auto key after the first with both words 0",
         [] {
             EXPECT_TRUE(Keys(F::TangeantAuto)->HasFlatAutoKey());
             EXPECT_FALSE(Keys(F::TangeantAuto, 10.0f)->HasFlatAutoKey());
             EXPECT_FALSE(Keys(F::TangeantAuto | F::GenericBreak)->HasFlatAutoKey()) << "a broken key is not plain auto";
             EXPECT_FALSE(Keys(F::TangeantUser)->HasFlatAutoKey());
             CurvePtr one = NewCurve();
             AddKey(*one, 0.0, 1.0f, F::Cubic);
             EXPECT_FALSE(one->HasFlatAutoKey()) << "the first key does not count";
         }},
        {"KeyIsFlatAuto is true for an auto key whose auto values are 0",
         [] {
             CurvePtr flat = Keys(F::TangeantAuto);
             EXPECT_TRUE(flat->KeyIsFlatAuto(1));
             CurvePtr biased = Keys(F::TangeantAuto, 20.0f);
             EXPECT_FALSE(biased->KeyIsFlatAuto(1));
             EXPECT_FALSE(Keys(F::TangeantUser)->KeyIsFlatAuto(1));
         }},
        {"KeyGetNeighbourSlopes answers the slopes to both neighbours, copied at the ends",
         [] {
             CurvePtr curve = Keys(F::TangeantAuto);
             double sL = 0, sR = 0;
             curve->KeyGetNeighbourSlopes(1, sL, sR);
             EXPECT_DOUBLE_EQ(sL, 2.0);
             EXPECT_DOUBLE_EQ(sR, -1.0);
             curve->KeyGetNeighbourSlopes(0, sL, sR);
             EXPECT_DOUBLE_EQ(sL, 2.0);
             EXPECT_DOUBLE_EQ(sR, 2.0);
             curve->KeyGetNeighbourSlopes(2, sL, sR);
             EXPECT_DOUBLE_EQ(sL, -1.0);
             EXPECT_DOUBLE_EQ(sR, -1.0);
         }},
        {"KeyDerivativesFromBiases gives the derivatives an auto key with those biases has",
         [] {
             CurvePtr curve = Keys(F::TangeantAuto | F::GenericBreak, 30.0f, -40.0f);
             // Key 1's left bias is key 0's word 1, its right bias its own word 0.
             float left = 0, right = 0;
             curve->KeyDerivativesFromBiases(1, -40.0, 30.0, left, right);
             EXPECT_FLOAT_EQ(left, curve->KeyGetLeftDerivative(1));
             EXPECT_FLOAT_EQ(right, curve->KeyGetRightDerivative(1));
             double sL = 0, sR = 0;
             curve->KeyGetNeighbourSlopes(1, sL, sR);
             float left2 = 0, right2 = 0;
             curve->KeyDerivativesFromBiases(sL, sR, -40.0, 30.0, left2, right2);
             EXPECT_EQ(left2, left) << "the form taking the slopes agrees";
             EXPECT_EQ(right2, right);
         }},
        {"KeyBiasesFromDerivatives inverts it",
         [] {
             CurvePtr curve = Keys(F::TangeantAuto | F::GenericBreak);
             float left = 0, right = 0;
             curve->KeyDerivativesFromBiases(1, 25.0, -60.0, left, right);
             float leftBias = 0, rightBias = 0;
             curve->KeyBiasesFromDerivatives(1, left, right, leftBias, rightBias);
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
             AddUserKey(*curve, 0.0, 0.0f, 4.0f, -4.0f);
             AddUserKey(*curve, 1.0, 0.0f, 0.0f, 0.0f);
             float v1 = -9, v2 = -9;
             ASSERT_EQ(curve->FindExtremumValues(0, v1, v2), 1);
             EXPECT_NEAR(v1, 1.0f, 1e-5) << "the top of the arch at 0.5 s";
             EXPECT_EQ(v2, -9.0f) << "untouched";
             FbxTime t1, t2;
             float w1 = 0, w2 = 0;
             EXPECT_EQ(curve->FindExtrema(0, t1, w1, t2, w2), 1);
             EXPECT_EQ(w1, v1);
             CurvePtr line = NewCurve();
             AddKey(*line, 0.0, 0.0f);
             AddKey(*line, 1.0, 1.0f);
             EXPECT_EQ(line->FindExtremumValues(0, v1, v2), 0);
         }},
    });
}
