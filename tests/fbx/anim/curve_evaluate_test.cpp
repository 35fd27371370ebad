/*
 * Checks how the curve engine evaluates curves, using the curve_test helpers. MakeCurve builds
 * three small shapes, and a table runs them through every extrapolation mode before and after the
 * keys. The other tests build their own curves to cover the default value and the evaluation
 * cache, constant-next keys, auto tangents with biases and clamps, the bias and derivative
 * conversions, plain and weighted cubic segments, TCB keys and segment extrema. Each test makes
 * fresh curves, so nothing carries between them, and each expected number is worked by hand from
 * the key values and slopes.
 */
#include "tests/fbx/anim/curve_support.h"

#include <cmath>

using namespace curve_test;

namespace {

enum class Shape
{
    Linear,   // (0, 0), (1, 10)
    Constant, // (0, 0), (1, 5), (2, 10), all constant holding their own value
    Cubic     // (0, 0), (1, 1), user slopes 0: 3u^2 - 2u^3
};

CurvePtr MakeCurve(Shape shape)
{
    CurvePtr curve = NewCurve();
    switch (shape)
    {
    case Shape::Linear:
        AddKey(*curve, 0.0, 0.0f);
        AddKey(*curve, 1.0, 10.0f);
        break;
    case Shape::Constant:
        AddKey(*curve, 0.0, 0.0f, KFCurveFlag::Constant);
        AddKey(*curve, 1.0, 5.0f, KFCurveFlag::Constant);
        AddKey(*curve, 2.0, 10.0f, KFCurveFlag::Constant);
        // Without this the constant keys keep the ConstantNext bit (see ConstantNextJumpsAtOnce)
        // and would jump to the next value at once instead of holding.
        for (int i = 0; i < 3; ++i)
            curve->KeySetConstantMode(i, KFCurveFlag::ConstantStandard);
        break;
    case Shape::Cubic:
        AddUserKey(*curve, 0.0, 0.0f, 0.0f, 0.0f);
        AddUserKey(*curve, 1.0, 1.0f, 0.0f, 0.0f);
        break;
    }
    return curve;
}

} // namespace

TEST(CurveEvaluate, EveryExtrapolationModeOnEachShape)
{
    struct Case
    {
        Shape shape;
        bool post;
        // The extrapolation mode as an integer: 0 none, 1 constant, 2 repetition, 3 mirror, 4 keep
        // slope, following the groups in the table.
        int mode;
        // The copy count; -1 in the keep-slope rows means unlimited, while 1 limits it to one
        // period.
        int count;
        double seconds;
        float value;
    } cases[] = {
        // Inside the keys.
        {Shape::Linear, true, 1, 0, 0.5, 5.0f},
        {Shape::Constant, true, 1, 0, 1.5, 5.0f},
        {Shape::Cubic, true, 1, 0, 0.25, 0.15625f},
        {Shape::Cubic, true, 1, 0, 0.5, 0.5f},
        // Constant.
        {Shape::Linear, false, 1, 0, -1.0, 0.0f},
        {Shape::Linear, true, 1, 0, 3.0, 10.0f},
        {Shape::Cubic, true, 1, 0, 7.0, 1.0f},
        // Repetition.
        {Shape::Linear, true, 2, 1, 1.25, 2.5f},
        {Shape::Linear, true, 2, 1, 2.5, 10.0f},
        {Shape::Linear, false, 2, 1, -0.25, 7.5f},
        {Shape::Linear, false, 2, 1, -1.5, 0.0f},
        {Shape::Constant, true, 2, 3, 2.5, 0.0f},
        {Shape::Constant, true, 2, 3, 3.5, 5.0f},
        {Shape::Cubic, true, 2, 5, 3.25, 0.15625f},
        {Shape::Cubic, false, 2, 5, -0.75, 0.15625f},
        // Mirror.
        {Shape::Linear, true, 3, 1, 1.25, 7.5f},
        {Shape::Linear, true, 3, 2, 2.25, 2.5f},
        {Shape::Linear, false, 3, 1, -0.25, 2.5f},
        {Shape::Linear, false, 3, 2, -1.25, 7.5f},
        {Shape::Constant, true, 3, 3, 2.5, 5.0f},
        {Shape::Constant, true, 3, 3, 3.5, 0.0f},
        {Shape::Cubic, true, 3, 5, 1.25, 0.84375f},
        // Keep slope: unlimited, and limited to one period.
        {Shape::Linear, true, 4, -1, 2.0, 20.0f},
        {Shape::Linear, true, 4, 1, 5.0, 20.0f},
        {Shape::Linear, false, 4, -1, -1.0, -10.0f},
        {Shape::Linear, false, 4, 1, -3.0, -10.0f},
        {Shape::Constant, true, 4, -1, 5.0, 10.0f},
        {Shape::Cubic, true, 4, -1, 9.0, 1.0f},
        // No extrapolation: the end key holds.
        {Shape::Linear, true, 0, 0, 3.0, 10.0f},
        {Shape::Linear, false, 0, 0, -3.0, 0.0f},
    };
    for (const Case& c : cases)
    {
        CurvePtr curve = MakeCurve(c.shape);
        if (c.post)
        {
            curve->SetPostExtrapolation(c.mode);
            curve->SetPostExtrapolationCount(c.count);
        }
        else
        {
            curve->SetPreExtrapolation(c.mode);
            curve->SetPreExtrapolationCount(c.count);
        }
        // Worked cases: linear repetition at 1.25 s maps back to 0.25 s, giving 2.5, and mirror
        // maps it to 0.75 s, giving 7.5. For cubic, 3u^2 - 2u^3 gives 0.15625 at u = 0.25 and
        // 0.84375 at u = 0.75.
        EXPECT_NEAR(curve->Evaluate(Sec(c.seconds)), c.value, 1e-5)
            << "shape " << static_cast<int>(c.shape) << (c.post ? " post" : " pre") << " mode " << c.mode
            << " at " << c.seconds;
    }
}

TEST(CurveEvaluate, EmptyOneKeyAndCache)
{
    // With no keys, Evaluate returns the default value.
    CurvePtr curve = NewCurve();
    curve->SetDefaultValue(3.0f);
    EXPECT_EQ(curve->Evaluate(Sec(1)), 3.0f);
    AddKey(*curve, 1.0, 4.0f);
    // A single key gives its value at any time, whatever the extrapolation mode, since every copy
    // is that one key.
    EXPECT_EQ(curve->Evaluate(Sec(-5)), 4.0f);
    curve->SetPostExtrapolation(KFCurveExtrapolation::Repetition);
    curve->SetPostExtrapolationCount(3);
    EXPECT_EQ(curve->Evaluate(Sec(5)), 4.0f);
    curve->SetPreExtrapolation(KFCurveExtrapolation::Mirror);
    curve->SetPreExtrapolationCount(3);
    EXPECT_EQ(curve->Evaluate(Sec(-5)), 4.0f);

    // The first cached evaluation fills the cache with time 1 s and value 4.
    EXPECT_EQ(curve->EvaluateCached(Sec(1)), 4.0f);
    EXPECT_TRUE(curve->HasEvaluationCache());
    EXPECT_EQ(curve->GetCachedTime(), Sec(1));
    // Setting the cache directly wins over the keys: the next cached read at that time returns 9
    // without evaluating.
    curve->SetEvaluationCache(Sec(1), 9.0);
    EXPECT_EQ(curve->EvaluateCached(Sec(1)), 9.0f);
    // An empty begin and end pair of key edits is enough to drop the cache, so the next read
    // evaluates the keys again and gives 4.
    curve->BeginKeyEdit();
    curve->EndKeyEdit();
    EXPECT_FALSE(curve->HasEvaluationCache());
    EXPECT_EQ(curve->EvaluateCached(Sec(1)), 4.0f);
}

TEST(CurveEvaluate, ConstantNextJumpsAtOnce)
{
    // The default key switched to constant keeps bit 0x100, which a constant
    // key reads as ConstantNext (flag word 0x2102).
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 1.0f, KFCurveFlag::Constant);
    AddKey(*curve, 1.0, 3.0f, KFCurveFlag::Constant);
    EXPECT_EQ(curve->KeyGet(0).mFlags, 0x2102u);
    // Any time after key 0 and before key 1 already gives key 1's value, while key 0's own time
    // still gives 1.
    EXPECT_EQ(curve->Evaluate(Sec(0.001)), 3.0f);
    EXPECT_EQ(curve->Evaluate(Sec(0.999)), 3.0f);
    EXPECT_EQ(curve->Evaluate(Sec(0.0)), 1.0f);
    // Switching to ConstantStandard makes key 0 hold its own value through the segment.
    curve->KeySetConstantMode(0, KFCurveFlag::ConstantStandard);
    EXPECT_EQ(curve->Evaluate(Sec(0.5)), 1.0f);
}

TEST(CurveEvaluate, AutoTangentsBiasesAndClamps)
{
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 0.0f, KFCurveFlag::Cubic);
    AddKey(*curve, 1.0, 1.0f, KFCurveFlag::Cubic);
    AddKey(*curve, 2.0, 0.0f, KFCurveFlag::Cubic);
    // The one-sided slopes at key 1 are 1 and -1, so a mean-based auto tangent is 0.
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 0.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), 0.0f);
    // The same without time independence: the bias formula gives the mean.
    curve->KeySetTangentMode(0, KFCurveFlag::TangeantAuto, true);
    curve->KeySetTangentMode(1, KFCurveFlag::TangeantAuto, true);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 0.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), 0.0f);

    // Bias +-100 picks one of the one-sided slopes (sL 1, sR -1).
    curve->KeySetDataFloat(1, 0, 100.0f);
    // Key 1's right bias is its own word 0, so +100 selects sR of -1 and -100 selects sL of 1.
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), -1.0f);
    curve->KeySetDataFloat(1, 0, -100.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), 1.0f);
    // The left bias of key 1 lives in key 0's word 1, which is why key 0 is edited here.
    curve->KeySetDataFloat(0, 1, 100.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 1.0f);
    curve->KeySetDataFloat(0, 1, -100.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), -1.0f);
    // Both auto values read back the last biases written, -100 from key 1's word 0 and -100 from
    // key 0's word 1.
    EXPECT_FLOAT_EQ(curve->KeyGetRightAuto(1), -100.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftAuto(1), -100.0f);

    // Clamp: the third key equal to the middle one flattens the middle key.
    CurvePtr clamped = NewCurve();
    AddKey(*clamped, 0.0, 0.0f, KFCurveFlag::Cubic);
    AddKey(*clamped, 1.0, 1.0f, KFCurveFlag::Cubic);
    AddKey(*clamped, 2.0, 1.0f, KFCurveFlag::Cubic);
    // Key 1 at (1, 1) is followed by key 2 at the same value, so the clamp flattens it.
    clamped->KeySetTangentMode(1, KFCurveFlag::TangeantAuto | KFCurveFlag::GenericClamp, true);
    bool left, right;
    clamped->KeyGetClampState(1, left, right);
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
    // The clamped right derivative is exactly 0, not merely close to it.
    EXPECT_EQ(clamped->KeyGetRightDerivative(1), 0.0f);
    clamped->KeySetTangentMode(1, KFCurveFlag::TangeantAuto | KFCurveFlag::GenericClamp | KFCurveFlag::GenericBreak,
                               true);
    // With the break set, only the right side, facing the equal neighbour, reports clamped.
    clamped->KeyGetClampState(1, left, right);
    EXPECT_FALSE(left);
    EXPECT_TRUE(right);

    // Clamp progressive on (0, 0), (1, 1), (2, 3): min(6, 1.5, 3).
    CurvePtr progressive = NewCurve();
    AddKey(*progressive, 0.0, 0.0f, KFCurveFlag::Cubic);
    AddKey(*progressive, 1.0, 1.0f, KFCurveFlag::Cubic);
    AddKey(*progressive, 2.0, 3.0f, KFCurveFlag::Cubic);
    // The one-sided slopes at key 1 are 1 and 2, and the progressive clamp gives 1.5, the smallest
    // of the candidates in the comment above.
    EXPECT_FLOAT_EQ(progressive->KeyGetClampProgressiveDerivative(1), 1.5f);
    progressive->KeySetTangentMode(1, KFCurveFlag::TangeantAuto | KFCurveFlag::GenericClampProgressive);
    EXPECT_FLOAT_EQ(progressive->KeyGetRightDerivative(1), 1.5f);
    // The first key has no left neighbour and reads 0.
    EXPECT_EQ(progressive->KeyGetClampProgressiveDerivative(0), 0.0f);
}

TEST(CurveEvaluate, BiasFormulasInvertEachOther)
{
    const double slopes[][2] = {{1.0, -1.0}, {-2.0, 3.0}, {0.5, 0.5000001}, {4.0, 1.0}};
    const double biases[] = {-900.0, -500.0, -250.0, -100.0, 0.0, 37.5, 100.0, 499.0, 750.0};
    for (const auto& s : slopes)
    {
        // Slopes 0.5 and 0.5000001 are closer than 1e-5, so the bias is taken as 0 rather than
        // divided out.
        if (std::fabs(s[0] - s[1]) < 1e-5)
        {
            EXPECT_EQ(LeftDerivativeToAutoBias(s[0], s[0], s[1]), 0.0);
            continue;
        }
        for (double bias : biases)
        {
            double left = AutoBiasToLeftDerivative(bias, s[0], s[1]);
            double right = AutoBiasToRightDerivative(bias, s[0], s[1]);
            // The tolerance grows with the bias, so that -900 and 750 are checked relative to
            // their size.
            EXPECT_NEAR(LeftDerivativeToAutoBias(left, s[0], s[1]), bias, 1e-6 * (1 + std::fabs(bias)))
                << s[0] << " " << s[1] << " " << bias;
            EXPECT_NEAR(RightDerivativeToAutoBias(right, s[0], s[1]), bias, 1e-6 * (1 + std::fabs(bias)))
                << s[0] << " " << s[1] << " " << bias;
        }
    }
    // A bias of 0 gives the mean of slopes 1 and 3, which is 2, while +100 and -100 give the right
    // slope 3 and the left slope 1.
    EXPECT_DOUBLE_EQ(AutoBiasToLeftDerivative(0.0, 1.0, 3.0), 2.0);
    EXPECT_DOUBLE_EQ(AutoBiasToRightDerivative(100.0, 1.0, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(AutoBiasToRightDerivative(-100.0, 1.0, 3.0), 1.0);
}

TEST(CurveEvaluate, CubicSegmentsPlainAndWeighted)
{
    // Flat ends: the middle is the mean of the two values.
    CurvePtr curve = NewCurve();
    AddUserKey(*curve, 0.0, 2.0f, 0.0f, 0.0f);
    AddUserKey(*curve, 2.0, 6.0f, 0.0f, 0.0f);
    // Flat ends from 2 to 6 over 2 s give 2 + 0.5 * 4 = 4 at the midpoint.
    EXPECT_FLOAT_EQ(curve->Evaluate(Sec(1.0)), 4.0f);

    // Sloped ends, against the Bezier computed by hand: P0 0, P1 0 + 3 * 1/3,
    // P2 1 - 0 * 1/3, P3 1 at u = 0.25.
    CurvePtr sloped = NewCurve();
    AddUserKey(*sloped, 0.0, 0.0f, 3.0f, 0.0f);
    AddUserKey(*sloped, 1.0, 1.0f, 0.0f, 0.0f);
    const double u = 0.25;
    // At u = 0.25 this is 0.421875 + 0.140625 + 0.015625 = 0.578125.
    double expected = 3 * u * (1 - u) * (1 - u) * 1.0 + 3 * u * u * (1 - u) * 1.0 + u * u * u;
    EXPECT_NEAR(sloped->Evaluate(Sec(0.25)), expected, 1e-6);
    // Only the first term is nonzero, since P2 - P1 and P3 - P2 are 0: 3 * 0.5625 * 1 = 1.6875, on
    // a segment of 1 s.
    EXPECT_NEAR(sloped->EvaluateRightDerivative(Sec(0.25)),
                3 * (1 - u) * (1 - u) * 1.0 + 6 * (1 - u) * u * 0.0 + 3 * u * u * 0.0, 1e-5);
    EXPECT_FLOAT_EQ(sloped->EvaluateLeftDerivative(Sec(0.0)), 3.0f);
    EXPECT_FLOAT_EQ(sloped->EvaluateRightDerivative(Sec(0.0)), 3.0f);
    // Past the last key the curve holds its value, so the derivative is 0.
    EXPECT_EQ(sloped->EvaluateRightDerivative(Sec(2.0)), 0.0f);

    // Weights of one third give the unweighted segment.
    float plain = sloped->Evaluate(Sec(0.3));
    // KFCurveDefaultWeight is the one-third weight, and setting it still marks both sides as
    // weighted.
    sloped->KeySetRightTangentWeight(0, KFCurveDefaultWeight);
    sloped->KeySetLeftTangentWeight(1, KFCurveDefaultWeight);
    EXPECT_TRUE(sloped->KeyIsRightWeighted(0));
    EXPECT_TRUE(sloped->KeyIsLeftWeighted(1));
    EXPECT_NEAR(sloped->Evaluate(Sec(0.3)), plain, 1e-5);

    // A heavier right weight pulls the curve further along the slope.
    sloped->KeySetRightTangentWeight(0, 0.6f);
    float heavier = sloped->Evaluate(Sec(0.3));
    EXPECT_GT(heavier, plain);
    EXPECT_LT(heavier, 1.0f);
    // The weight set as 0.6 reads back as 5999/9999, since 0.6 * 9999 = 5999.4 is taken to a whole
    // count over 9999.
    EXPECT_FLOAT_EQ(sloped->KeyGetRightTangentWeight(0), static_cast<float>(5999 / 9999.0));
}

TEST(CurveEvaluate, TCBKeys)
{
    CurvePtr curve = NewCurve();
    KFCurveKey key;
    for (int i = 0; i < 3; ++i)
    {
        // Values 0, 1 and 4 at 0, 1 and 2 s give one-sided slopes of 1 and 3 at key 1.
        key.SetTCB(Sec(i), static_cast<float>(i * i), 0.0f, 0.0f, 0.0f);
        curve->KeyAdd(Sec(i), key);
    }
    // Catmull-Rom-like: the mean of the one-sided slopes 1 and 3.
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), 2.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 2.0f);
    double t = 0.0, c = 0.0, b = 0.0;
    // Feeding back the derivatives that t = c = b = 0 produced must recover those zeros.
    KFCurve::KeyComputeTCBFromDerivatives(t, c, b, 2.0, 2.0, *curve, 1);
    EXPECT_NEAR(t, 0.0, 1e-12);
    EXPECT_NEAR(c, 0.0, 1e-12);
    EXPECT_NEAR(b, 0.0, 1e-12);
    // Equal neighbouring slopes and equal derivatives: all zero.
    CurvePtr straight = NewCurve();
    for (int i = 0; i < 3; ++i)
    {
        key.SetTCB(Sec(i), static_cast<float>(i), 0.0f, 0.0f, 0.0f);
        straight->KeyAdd(Sec(i), key);
    }
    // t starts at 0.5 to show that the call overwrites it and does not leave it unchanged.
    t = 0.5;
    KFCurve::KeyComputeTCBFromDerivatives(t, c, b, 1.0, 1.0, *straight, 1);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(b, 0.0);
    // Weights do not apply to TCB keys.
    curve->KeySetRightTangentWeight(1, 0.9f);
    // The weight call leaves data word 2 at 0 and the flag word as it was.
    EXPECT_EQ(curve->KeyGetDataFloat(1, 2), 0.0f);
    EXPECT_EQ(curve->KeyGet(1).mFlags, 0x208u);
}

TEST(CurveEvaluate, ExtremaOfASegment)
{
    // Flat ends with slope up at the start: one maximum inside.
    CurvePtr curve = NewCurve();
    AddUserKey(*curve, 0.0, 0.0f, 6.0f, 0.0f);
    AddUserKey(*curve, 1.0, 0.0f, 0.0f, 0.0f);
    FbxTime t1, t2;
    float v1 = 0.0f, v2 = 0.0f;
    // The Bezier points are 0, 2, 0, 0, so B = 6u(1 - u)^2 and B' = 6(1 - u)(1 - 3u). Its zero at
    // u = 1/3 gives 8/9, which is above 0.5.
    ASSERT_EQ(curve->FindExtrema(0, t1, v1, t2, v2), 1);
    EXPECT_NEAR(t1.GetSeconds(), 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(v1, curve->Evaluate(t1), 1e-6);
    EXPECT_GT(v1, 0.5f);
    CurvePtr line = MakeCurve(Shape::Linear);
    line->KeySetInterpolation(0, KFCurveFlag::Cubic);
    line->KeySetTangentMode(0, KFCurveFlag::TangeantUser);
    // Slopes of 10 on both sides of the (0, 0) to (1, 10) segment make it a straight line, with no
    // extremum.
    line->KeySetDataFloat(0, 0, 10.0f);
    line->KeySetDataFloat(0, 1, 10.0f);
    EXPECT_EQ(line->FindExtremumTimes(0, t1, t2), 0);
    // An index with no segment behind it also yields 0.
    EXPECT_EQ(line->FindExtremumTimes(5, t1, t2), 0);
}
