/*
 * Tests how the layers of a scene's active stack combine into property values, node transforms,
 * camera roll and clamped times, and also tests the quaternion helpers and curve-node channel
 * calls that the blending relies on. The fixture builds one bone under the root, an active stack
 * and a base layer. Each test adds keys through Keys, which creates the layer's curve for one
 * channel of a property and fills it with linear keys. Many tests also add a second layer and vary
 * its blend mode, weight, mute and accumulation settings. Values are read at times made by Seconds
 * and checked against blends worked out by hand.
 */
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fbx/anim/AnimSceneManager.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace anim_evaluator_test {

// Ticks the tests count as one second; Seconds and Keys both scale their seconds by it, so
// Seconds(0.5) is half of it.
constexpr long long kSecond = 46186158000LL;

// A scene with a bone at (1, 2, 3) and an active stack with a "Base Layer".
class AnimEvaluatorTest : public AnimSceneManagerTest
{
protected:
    // Order matters here: the bone's translation (1, 2, 3) is set before any curve exists, and the
    // layer joins the stack before the stack is made active.
    void SetUp() override
    {
        AnimSceneManagerTest::SetUp();
        mBone = FbxNode::Create(mScene, "bone");
        mScene->GetRootNode()->AddChild(mBone);
        mBone->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
        mStack = FbxAnimStack::Create(mScene, "motion");
        mLayer = AddLayer("Base Layer");
        mScene->SetActiveAnimStack(mStack);
    }

    // Appends the layer to the fixture's stack after any earlier one; the tests treat a later
    // layer as blending over the earlier ones.
    FbxAnimLayer* AddLayer(const char* name)
    {
        FbxAnimLayer* layer = FbxAnimLayer::Create(mScene, name);
        mStack->AddMember(layer);
        return layer;
    }

    // Linear keys (seconds, value) on a channel of a property in a layer.
    FbxAnimCurve* Keys(FbxProperty property, FbxAnimLayer* layer, const char* channel,
                       std::initializer_list<std::pair<double, float>> keys)
    {
        // The final true lets GetCurve create the curve node and curve when they are missing; a
        // null channel is passed for one-valued properties such as Weight and Roll.
        FbxAnimCurve* curve = property.GetCurve(layer, property.GetNameAsCStr(), channel, true);
        EXPECT_NE(curve, nullptr);
        for (const auto& key : keys) {
            // Key time in ticks, with the cast truncating toward zero. KeyAdd returns the index
            // the key landed at, and both setters use that index.
            int index = curve->KeyAdd(FbxTime(static_cast<long long>(key.first * kSecond)));
            curve->KeySetValue(index, key.second);
            // Linear keys make halfway values easy: 10 at 0 s and 20 at 1 s give 15 at 0.5 s. A
            // single key gives its value at every time the tests read.
            curve->KeySetInterpolation(index, KFCurveFlag::Linear);
        }
        return curve;
    }

    static FbxTime Seconds(double s) { return FbxTime(static_cast<long long>(s * kSecond)); }

    // Reads the value as three doubles, compared within 1e-5; the ASSERT leaves the helper on null
    // before anything is read.
    static void ExpectXYZ(const void* value, double x, double y, double z)
    {
        ASSERT_NE(value, nullptr);
        const double* v = static_cast<const double*>(value);
        EXPECT_NEAR(v[0], x, 1e-5);
        EXPECT_NEAR(v[1], y, 1e-5);
        EXPECT_NEAR(v[2], z, 1e-5);
    }

    FbxNode* mBone = nullptr;
    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;
};

TEST_F(AnimEvaluatorTest, PropertyValuesBlendTheUnmutedLayers)
{
    FbxProperty translation = mBone->LclTranslation;
    const FbxTime half = Seconds(0.5);
    // No curve exists yet, so the property's own value comes back.
    ExpectXYZ(translation.EvaluateValue(half), 1.0, 2.0, 3.0);

    Keys(translation, mLayer, "X", {{0.0, 10.0f}, {1.0, 20.0f}});
    // A channel without a curve reads its own value (the property's at creation).
    ExpectXYZ(translation.EvaluateValue(half, true), 15.0, 2.0, 3.0);

    FbxAnimLayer* second = AddLayer("Second");
    // The second layer's X holds 100 from its single key; its Y and Z have no curves and read 2
    // and 3.
    Keys(translation, second, "X", {{0.0, 100.0f}});
    struct Case
    {
        const char* name;
        int mode;
        double weight;
        bool mute;
        bool bypass;
        double x, y, z;
    };
    // Worked with base p = (15, 2, 3), second q = (100, 2, 3) and weight w. Additive gives p + w
    // q, so 15 + 0.5 × 100 = 65 and 2 + 0.5 × 2 = 3. Override gives w q, so (50, 1, 1.5). Average
    // gives w q + (1 - w) p, so 0.25 × 100 + 0.75 × 15 = 36.25. Muted leaves p, and a bypass for
    // the property's type makes the additive layer act as override.
    const Case cases[] = {
        {"additive at half weight", 0, 50.0, false, false, 65.0, 3.0, 4.5},
        {"override at half weight", 1, 50.0, false, false, 50.0, 1.0, 1.5},
        {"override at full weight", 1, 100.0, false, false, 100.0, 2.0, 3.0},
        {"average at a quarter", 2, 25.0, false, false, 36.25, 2.0, 3.0},
        {"muted", 0, 50.0, true, false, 15.0, 2.0, 3.0},
        {"bypassed type overrides", 0, 50.0, false, true, 50.0, 1.0, 1.5},
    };
    // Each pass sets all four settings, so a case never inherits the previous case's mute or
    // bypass. Every call uses the same time with true, and the results still follow the new
    // settings.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        second->BlendMode.SetInt(c.mode);
        second->Weight.SetDouble(c.weight);
        second->Mute.SetBool(c.mute);
        second->SetBlendModeBypass(translation.GetPropertyDataType().GetType(), c.bypass);
        ExpectXYZ(translation.EvaluateValue(half, true), c.x, c.y, c.z);
    }

    // One layer at weight 50 overriding gives half its curve value.
    second->Mute.SetBool(true);
    // With the second layer muted, the base layer alone overrides at weight 50: 0.5 × (15, 2, 3) =
    // (7.5, 1, 1.5). An override layer thus scales its own value; mixing it with the property's
    // (1, 2, 3) would give 8 on X instead.
    mLayer->BlendMode.SetInt(1);
    mLayer->Weight.SetDouble(50.0);
    ExpectXYZ(translation.EvaluateValue(half, true), 7.5, 1.0, 1.5);

    // An infinite time, or no stack: the property's own value.
    ExpectXYZ(translation.EvaluateValue(FbxTime(FbxTimeInfinite), true), 1.0, 2.0, 3.0);
    // With the stack gone, evaluation falls back to the property's (1, 2, 3).
    mStack->Destroy();
    ExpectXYZ(translation.EvaluateValue(half, true), 1.0, 2.0, 3.0);
}

TEST_F(AnimEvaluatorTest, ValuesAreCachedUntilTheTimeMoves)
{
    FbxProperty translation = mBone->LclTranslation;
    FbxAnimCurve* x = Keys(translation, mLayer, "X", {{0.0, 10.0f}, {1.0, 20.0f}});
    const FbxTime half = Seconds(0.5);
    // The first read at 0.5 s caches 15.
    ExpectXYZ(translation.EvaluateValue(half), 15.0, 2.0, 3.0);
    // Key 1 now holds 30, so the curve runs 10 to 30.
    x->KeySetValue(1, 30.0f);
    // The time is the same as the last read, so the cached 15 comes back, not 20.
    ExpectXYZ(translation.EvaluateValue(half), 15.0, 2.0, 3.0);
    // The new time recomputes; on the changed curve 10 + 0.25 × 20 is again 15.
    ExpectXYZ(translation.EvaluateValue(Seconds(0.25)), 15.0, 2.0, 3.0);
    // The time moved again, so the changed key shows: 10 + 0.5 × 20 = 20.
    ExpectXYZ(translation.EvaluateValue(half), 20.0, 2.0, 3.0);
}

TEST_F(AnimEvaluatorTest, NodeTransformsFollowTheParent)
{
    FbxNode* child = FbxNode::Create(mScene, "child");
    mBone->AddChild(child);
    mBone->LclTranslation.Set(FbxDouble3{{0.0, 10.0, 0.0}});
    mBone->LclRotation.Set(FbxDouble3{{0.0, 0.0, 90.0}});
    // Child X runs from 1 to 3, which gives 2 at 0.5 s.
    Keys(child->LclTranslation, mLayer, "X", {{0.0, 1.0f}, {1.0, 3.0f}});

    const FbxTime half = Seconds(0.5);
    FbxVector4 local = child->EvaluateLocalTranslation(half);
    EXPECT_NEAR(local[0], 2.0, 1e-9);
    // The parent's 90-degree turn about Z takes the child's local (2, 0, 0) to (0, 2, 0), and the
    // parent's (0, 10, 0) moves it to (0, 12, 0).
    FbxVector4 global = child->EvaluateGlobalTransform(half).GetTranslation();
    EXPECT_NEAR(global[0], 0.0, 1e-9);
    EXPECT_NEAR(global[1], 12.0, 1e-9);
    EXPECT_NEAR(global[2], 0.0, 1e-9);
    // The local transform must equal the parent's global inverse times the child's global; Compare
    // returns 0 when they match within 1e-9.
    const FbxAffineMatrix expectedLocal =
        mBone->EvaluateGlobalTransform(half).Inverse() * child->EvaluateGlobalTransform(half);
    EXPECT_EQ(child->EvaluateLocalTransform(half).Compare(expectedLocal, 1e-9), 0);
    EXPECT_NEAR(child->EvaluateLocalScaling(half)[0], 1.0, 1e-12);

    // Setting a property drops the node's cached transform.
    mBone->LclTranslation.Set(FbxDouble3{{0.0, 20.0, 0.0}});
    EXPECT_NEAR(mBone->EvaluateGlobalTransform(half).GetTranslation()[1], 20.0, 1e-9);

    // Limits clamp the animated value.
    child->GetTranslationLimits().SetActive(true);
    child->GetTranslationLimits().SetMaxActive(true, false, false);
    child->GetTranslationLimits().SetMax(FbxVector4(2.5, 0.0, 0.0));
    child->TranslationActive.Set(true);
    EXPECT_NEAR(child->EvaluateLocalTranslation(Seconds(1.0))[0], 2.5, 1e-9);
    EXPECT_NEAR(child->EvaluateLocalTranslation(Seconds(0.25))[0], 1.5, 1e-9);
}

TEST_F(AnimEvaluatorTest, SecondLayersBlendRotationAndScaling)
{
    mBone->LclScaling.Set(FbxDouble3{{2.0, 2.0, 2.0}});
    // The base layer's X is 2; the second layer's X is -3, and its Y and Z have no curves and read
    // the scaling's 2.
    Keys(mBone->LclScaling, mLayer, "X", {{0.0, 2.0f}});
    FbxAnimLayer* second = AddLayer("Second");
    Keys(mBone->LclScaling, second, "X", {{0.0, -3.0f}});
    // Multiplicative at full weight: |s| times the magnitude so far.
    FbxVector4 scaling = mBone->EvaluateLocalScaling(Seconds(0.5));
    // 6 is |-3| × 2; on Y the second layer adds its channel value 2, which gives 2 × 2 = 4.
    EXPECT_NEAR(scaling[0], 6.0, 1e-9);
    EXPECT_NEAR(scaling[1], 4.0, 1e-9);

    // Rotations about one axis add up through quaternions.
    Keys(mBone->LclRotation, mLayer, "Z", {{0.0, 30.0f}});
    Keys(mBone->LclRotation, second, "Z", {{0.0, 40.0f}});
    // At the second layer's starting weight, 30 and 40 degrees about Z add up to 70.
    EXPECT_NEAR(mBone->EvaluateLocalRotation(Seconds(0.5), 0, false, true)[2], 70.0, 1e-6);
    second->Weight.SetDouble(50.0);
    // Half weight takes half of the 40-degree turn: 30 + 20 = 50.
    EXPECT_NEAR(mBone->EvaluateLocalRotation(Seconds(0.5), 0, false, true)[2], 50.0, 1e-6);
    // With RotationAccumulationMode 1 and blend mode 2 at weight 50, the result lands halfway
    // between 30 and 40.
    second->RotationAccumulationMode.SetInt(1);
    second->BlendMode.SetInt(2);
    EXPECT_NEAR(mBone->EvaluateLocalRotation(Seconds(0.5), 0, false, true)[2], 35.0, 1e-6);
}

TEST_F(AnimEvaluatorTest, AnAnimatedLayerWeightBlendsAtItsValueAtTheTime)
{
    FbxProperty translation = mBone->LclTranslation;
    Keys(translation, mLayer, "X", {{0.0, 10.0f}, {1.0, 20.0f}});
    FbxAnimLayer* second = AddLayer("Second");
    Keys(translation, second, "X", {{0.0, 100.0f}});
    second->BlendMode.SetInt(1);
    second->Weight.SetDouble(100.0);
    // The layer's own "Weight" goes from 0 to 100 over the first second:
    // the layer counts at that weight, not at the 100 it holds.
    Keys(second->Weight, second, nullptr, {{0.0, 0.0f}, {1.0, 100.0f}});
    // At 0.25 s the Weight curve reads 25, so the override gives 0.25 × (100, 2, 3) = (25, 0.5,
    // 0.75); at 0.75 s it gives 0.75 times the same value.
    ExpectXYZ(translation.EvaluateValue(Seconds(0.25), true), 25.0, 0.5, 0.75);
    ExpectXYZ(translation.EvaluateValue(Seconds(0.75), true), 75.0, 1.5, 2.25);
}

namespace {

// A scaling blended over a base layer: scaling starts (2, 2, 2); the base
// layer keys X at 2 and the second layer X at -3 (both keep Y at 2).
struct ScalingBlendRow
{
    const char* name;
    // accumulation is written to the second layer's ScaleAccumulationMode, and mode is written to
    // its BlendMode.
    int accumulation, mode;
    // A percentage, as in the layer's Weight property: 50 means w = 0.5.
    double weight;
    // The expected X, and the expected value of both Y and Z.
    double x, y;
};

// A second layer's rotation blended over a base layer's: everything turns
// about the diagonal (1, 1, 1), where Euler angles (90, 0, 90) in XYZ order
// are a turn of 120 degrees.
struct RotationBlendRow
{
    const char* name;
    bool baseTurned;  // the base layer's rotation: (90, 0, 90), else none
    // accumulation goes to RotationAccumulationMode and mode goes to BlendMode of the second
    // layer.
    int accumulation, mode;
    // A percentage, as in the layer's Weight property.
    double weight;
    double turn;  // degrees about the diagonal of the result
};

// Row r of a turn of `degrees` about the diagonal: where the axis r goes
// (Rodrigues: a cos + n (n.a)(1 - cos) + (n x a) sin).
FbxVector4 DiagonalTurnRow(double degrees, int r)
{
    const double angle = degrees * M_PI / 180.0, c = std::cos(angle), s = std::sin(angle);
    // Each component of the unit diagonal (1, 1, 1)/√3.
    const double n = 1.0 / std::sqrt(3.0);
    FbxVector4 axis(0, 0, 0, 0);
    // a is the unit vector along axis r; the fourth component stays 0.
    axis[r] = 1.0;
    FbxVector4 out(0, 0, 0, 0);
    for (int j = 0; j < 3; ++j) {
        // For axis r, n · a is n, and n × a has n at (r + 1) mod 3, -n at (r + 2) mod 3 and 0
        // elsewhere. Example: 120 degrees gives c = -0.5 and s = √3/2, so row 0 is (0, 1, 0),
        // which means X goes to Y.
        const double cross = (j == (r + 1) % 3) ? n : (j == (r + 2) % 3 ? -n : 0.0);
        out[j] = axis[j] * c + n * n * (1.0 - c) + cross * s;
    }
    return out;
}

} // namespace

TEST_F(AnimEvaluatorTest, ScalingOfASecondLayerAccumulatesByItsMode)
{
    mBone->LclScaling.Set(FbxDouble3{{2.0, 2.0, 2.0}});
    Keys(mBone->LclScaling, mLayer, "X", {{0.0, 2.0f}});
    FbxAnimLayer* second = AddLayer("Second");
    Keys(mBone->LclScaling, second, "X", {{0.0, -3.0f}});
    // Worked with p = (2, 2, 2) after the base layer, q = (-3, 2, 2) and w = 0.5. Additive mode 0
    // gives X = -1.5 + 2 = 0.5 and Y = 1 + 2 = 3. Multiplicative mode 1 gives √3 and √2.
    // Multiplicative mode 2 gives √3 × √2 = √6 on X and √2 × √2 = 2 on Y.
    const ScalingBlendRow rows[] = {
        {"additive, mode 0: q w + p", 1, 0, 50.0, 0.5, 3.0},
        {"additive, mode 1: q w", 1, 1, 50.0, -1.5, 1.0},
        {"additive, mode 2: q w + (1 - w) p", 1, 2, 50.0, -0.5, 2.0},
        {"multiplicative, mode 1: |q|^w", 0, 1, 50.0, std::sqrt(3.0), std::sqrt(2.0)},
        {"multiplicative, mode 2: |q|^w |p|^(1 - w)", 0, 2, 50.0, std::sqrt(6.0), 2.0},
        {"another accumulation leaves the base", 3, 0, 50.0, 2.0, 2.0},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const ScalingBlendRow& row) {
        second->ScaleAccumulationMode.SetInt(row.accumulation);
        second->BlendMode.SetInt(row.mode);
        second->Weight.SetDouble(row.weight);
        mBone->LclScaling.Set(FbxDouble3{{2.0, 2.0, 2.0}});  // drops the cached transform
        FbxVector4 scaling = mBone->EvaluateLocalScaling(Seconds(0.5));
        EXPECT_NEAR(scaling[0], row.x, 1e-9);
        EXPECT_NEAR(scaling[1], row.y, 1e-9);
        EXPECT_NEAR(scaling[2], row.y, 1e-9);
    });
}

TEST_F(AnimEvaluatorTest, RotationOfASecondLayerBlendsThroughQuaternionsByItsMode)
{
    // The second layer always holds (90, 0, 90), a 120-degree turn Q; the base P is that same turn
    // or none. Mode 0 at weight 50 gives 120 + 60 = 180, mode 1 gives Q^0.5 alone, which is 60,
    // and mode 2 from no turn at weight 25 gives a quarter of 120, which is 30.
    const RotationBlendRow rows[] = {
        {"mode 0: P x Q^w", true, 0, 0, 50.0, 180.0},
        {"mode 1: Q^w alone", true, 0, 1, 50.0, 60.0},
        {"mode 1 at weight 0: no turn", true, 0, 1, 0.0, 0.0},
        {"mode 2: from P towards Q", false, 0, 2, 25.0, 30.0},
        {"mode 2 between equal rotations stays there", true, 0, 2, 25.0, 120.0},
        {"another accumulation leaves the base", true, 2, 1, 50.0, 120.0},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const RotationBlendRow& row) {
        // A scene of its own per row: the base layer's curve node is made
        // only for a turned base.
        FbxScene* scene = FbxScene::Create(mManager, row.name);
        ASSERT_NE(scene, nullptr);
        FbxNode* node = FbxNode::Create(scene, "turned");
        scene->GetRootNode()->AddChild(node);
        node->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "motion");
        FbxAnimLayer* base = FbxAnimLayer::Create(scene, "Base Layer");
        FbxAnimLayer* second = FbxAnimLayer::Create(scene, "Second");
        stack->AddMember(base);
        stack->AddMember(second);
        scene->SetActiveAnimStack(stack);
        if (row.baseTurned) {
            Keys(node->LclRotation, base, "X", {{0.0, 90.0f}});
            Keys(node->LclRotation, base, "Z", {{0.0, 90.0f}});
        }
        Keys(node->LclRotation, second, "X", {{0.0, 90.0f}});
        Keys(node->LclRotation, second, "Z", {{0.0, 90.0f}});
        second->RotationAccumulationMode.SetInt(row.accumulation);
        second->BlendMode.SetInt(row.mode);
        second->Weight.SetDouble(row.weight);

        // Row r of the upper 3 × 3 block is compared with where axis r goes under the expected
        // turn, and the trace tells the rows apart.
        const FbxAffineMatrix& global = node->EvaluateGlobalTransform(Seconds(0.5));
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(r);
            const FbxVector4 expected = DiagonalTurnRow(row.turn, r);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(global.Get(r, c), expected[c], 1e-9) << c;
        }
        // Row 3 holds the translation, whose X is the node's 1; no turn should move it.
        EXPECT_NEAR(global.Get(3, 0), 1.0, 1e-9) << "the position stays";
    });
}

namespace {

// A property of n components (component i holding i + 0.5) with channel
// `animated` keyed in the base layer.
struct ComponentsRow
{
    const char* name;
    // The data type the property is created with.
    const FbxDataType* type;
    // Component count: 2, 4 or 16; it also picks the value type passed to Set.
    int n;
    // The channel name keyed in both layers.
    const char* channel;
    // The index of that channel among the components.
    int animated;
};

} // namespace

TEST_F(AnimEvaluatorTest, PropertiesOfTwoFourAndSixteenComponentsEvaluateEveryChannel)
{
    const ComponentsRow rows[] = {
        {"Pair", &FbxVector2DT, 2, "Y", 1},
        {"Quad", &FbxVector4DT, 4, "W", 3},
        {"Frame", &FbxMatrixDT, 16, "A", 10},
    };
    FbxAnimLayer* second = AddLayer("Second");
    // Additive at weight 50, on top of the base layer.
    second->BlendMode.SetInt(0);
    second->Weight.SetDouble(50.0);
    VELDRUN::Testing::ForEachRow(rows, [&](const ComponentsRow& row) {
        FbxProperty property = FbxProperty::Create(mBone, *row.type, row.name);
        ASSERT_TRUE(property.IsValid());
        property.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        double values[16];
        // All 16 slots are filled so one array serves every row.
        for (int i = 0; i < 16; ++i) values[i] = i + 0.5;
        ASSERT_TRUE(property.Set(values, row.n == 2 ? eFbxVector2 : row.n == 4 ? eFbxVector4 : eFbxMatrix));
        // The base layer keys one channel from 10 to 20; the second adds
        // half of its own channels: 4 on that channel, the property's
        // components (its channels' values) on the others.
        Keys(property, mLayer, row.channel, {{0.0, 10.0f}, {1.0, 20.0f}});
        Keys(property, second, row.channel, {{0.0, 4.0f}});

        // On the keyed channel the base's 15 plus 0.5 × 4 gives 17. On another channel, say
        // component 0 holding 0.5, the result is 0.5 + 0.5 × 0.5 = 0.75, which is (i + 0.5) × 1.5.
        const double* value = static_cast<const double*>(property.EvaluateValue(Seconds(0.5), true));
        ASSERT_NE(value, nullptr);
        for (int i = 0; i < row.n; ++i)
            EXPECT_NEAR(value[i], i == row.animated ? 15.0 + 2.0 : (i + 0.5) * 1.5, 1e-5) << i;
        // At an infinite time, the property's own components.
        const double* own = static_cast<const double*>(property.EvaluateValue(FbxTime(FbxTimeInfinite), true));
        ASSERT_NE(own, nullptr);
        // Exact equality: at an infinite time the stored components come back unblended.
        for (int i = 0; i < row.n; ++i) EXPECT_EQ(own[i], i + 0.5) << i;
    });
}

TEST_F(AnimEvaluatorTest, CameraRollAtATime)
{
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    mBone->SetNodeAttribute(camera);
    // Roll runs from 0 to 90 over the first second, so it is 45 at 0.5 s.
    Keys(camera->Roll, mLayer, nullptr, {{0.0, 0.0f}, {1.0, 90.0f}});
    const void* roll = camera->Roll.EvaluateValue(Seconds(0.5));
    ASSERT_NE(roll, nullptr);
    EXPECT_NEAR(*static_cast<const double*>(roll), 45.0, 1e-5);
    // Looking along X, the up direction turns with the roll.
    const FbxVector4 position(0.0, 0.0, 0.0, 1.0), lookAt(10.0, 0.0, 0.0, 1.0);
    // Roll is 0 at 0 s and 90 at 1 s; with the view along X, the Y part of the up direction must
    // change by more than 0.5.
    FbxVector4 before = camera->EvaluateUpDirection(position, lookAt, Seconds(0.0));
    FbxVector4 after = camera->EvaluateUpDirection(position, lookAt, Seconds(1.0));
    EXPECT_GT(std::fabs(before[1] - after[1]), 0.5);
}

TEST_F(AnimEvaluatorTest, ClampTimeToTheActiveStack)
{
    FbxAnimEvaluator* evaluator = FbxCast<FbxAnimEvaluator>(mScene->GetEvaluator());
    ASSERT_NE(evaluator, nullptr);
    // Local span from 1 s to 2 s: earlier times clamp to 1 s, later times clamp to 2 s, and times
    // inside pass through.
    mStack->SetLocalTimeSpan(FbxTimeSpan(Seconds(1.0), Seconds(2.0)));
    EXPECT_EQ(evaluator->ClampTimeToStack(Seconds(0.0)), Seconds(1.0));
    EXPECT_EQ(evaluator->ClampTimeToStack(Seconds(1.5)), Seconds(1.5));
    EXPECT_EQ(evaluator->ClampTimeToStack(Seconds(3.0)), Seconds(2.0));
    mStack->Destroy();
    // With the stack gone, the clamp answers time 0.
    EXPECT_EQ(evaluator->ClampTimeToStack(Seconds(1.5)), FbxTime(0));
}

// Compares component by component within 1e-12, so q and -q count as different here even though
// they are the same rotation; the slerp checks rely on this to see which sign comes back.
bool SameQuaternion(const FbxQuaternion& a, const FbxQuaternion& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-12) return false;
    return true;
}

TEST(AnimQuaternion, PowerAndSphericalInterpolation)
{
    const FbxQuaternion identity;
    // Any power of the identity is the identity, including negative and fractional powers.
    for (double x : {0.0, 0.5, 2.0, -1.0, 7.25}) EXPECT_TRUE(SameQuaternion(FbxAnimQuaternionPower(identity, x), identity));
    const double r = std::sqrt(0.5);
    // (0, 0, √½, √½) is a 90-degree turn about Z with the scalar last; its square root is the
    // 45-degree turn (0, 0, sin π/8, cos π/8).
    const FbxQuaternion quarterZ(0.0, 0.0, r, r);
    const FbxQuaternion eighthZ(0.0, 0.0, std::sin(M_PI / 8), std::cos(M_PI / 8));
    EXPECT_TRUE(SameQuaternion(FbxAnimQuaternionPower(quarterZ, 0.5), eighthZ));
    EXPECT_TRUE(SameQuaternion(FbxAnimQuaternionSlerp(identity, quarterZ, 0.5), eighthZ));
    // The other hemisphere takes the short way.
    EXPECT_TRUE(SameQuaternion(FbxAnimQuaternionSlerp(identity, -quarterZ, 0.5), eighthZ));

    // q1 and opposite are negatives of each other. The slerp at 0 returns q1, and halfway the test
    // expects (0, 1, 0, 0), which is perpendicular to both.
    const FbxQuaternion q1(1.0, 0.0, 0.0, 0.0), opposite(-1.0, 0.0, 0.0, 0.0);
    EXPECT_TRUE(SameQuaternion(FbxAnimQuaternionSlerp(q1, opposite, 0.0), q1));
    EXPECT_TRUE(SameQuaternion(FbxAnimQuaternionSlerp(q1, opposite, 0.5), FbxQuaternion(0.0, 1.0, 0.0, 0.0)));
    const FbxQuaternion minusIdentity(0.0, 0.0, 0.0, -1.0);
    EXPECT_TRUE(SameQuaternion(FbxAnimQuaternionSlerp(identity, minusIdentity, 0.3), minusIdentity));
}

TEST_F(AnimEvaluatorTest, CurveNodeChannelOperations)
{
    FbxProperty translation = mBone->LclTranslation;
    FbxAnimCurve* x = Keys(translation, mLayer, "X", {{0.0, 5.0f}});
    // The curve node that Keys made for the bone's translation in the base layer.
    FbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
    ASSERT_NE(node, nullptr);

    // Trim drops channels past the count made at creation.
    FbxProperty extra = FbxProperty::CreateChild(node->GetChannel(0).GetParent(), FbxNumberDT, "Extra");
    ASSERT_TRUE(extra.IsValid());
    // The new child property counts as a fourth channel.
    EXPECT_EQ(node->GetChannelsCount(), 4);
    node->TrimChannels();
    EXPECT_EQ(node->GetChannelsCount(), 3);

    // Channels take the defaults of their first curves.
    FbxAnimCurveNode::SetCurveDefault(x, 7.5);
    EXPECT_EQ(x->GetKFCurve()->GetDefaultValue(), 7.5f);
    // After the node-wide call, channel 0 still reads its curve's 7.5, and channel 1, which has no
    // curve, keeps the bone's Y of 2. SyncChannelsFromCurves returns 3 here.
    FbxAnimCurveNode::SetCurveDefault(node, 1.0);
    EXPECT_EQ(node->SyncChannelsFromCurves(), 3);
    EXPECT_EQ(node->GetChannel(0).GetDouble(), 7.5);
    EXPECT_EQ(node->GetChannel(1).GetDouble(), 2.0);
    EXPECT_TRUE(node->SetChannelValueDouble(1, 4.0));
    EXPECT_EQ(node->GetChannelValueFloat(1, -1.0f), 4.0f);
    // Index 9 is past the three channels, so the given fallback -1 comes back.
    EXPECT_EQ(node->GetChannelValueFloat(9, -1.0f), -1.0f);

    // 5 is refused. 3 is accepted and read back, and 0 is set afterwards.
    EXPECT_FALSE(node->SetQuaternionInterpolation(5));
    EXPECT_TRUE(node->SetQuaternionInterpolation(3));
    EXPECT_EQ(node->GetQuaternionInterpolation(), 3);
    EXPECT_TRUE(node->SetQuaternionInterpolation(0));

    EXPECT_STREQ(FbxAnimCurveNode::GetShortName(nullptr), "");
    // A transform property's long name maps to its short one, a name without a short form comes
    // back unchanged, and null gives an empty string.
    EXPECT_STREQ(FbxAnimCurveNode::GetShortName("Lcl Scaling"), "S");
    EXPECT_STREQ(FbxAnimCurveNode::GetShortName("Roll"), "Roll");

    FbxArray<FbxAnimCurveNode*> found;
    found.Add(node);
    // The entry placed in the array beforehand is gone after the call, and the scan adds none for
    // this bone and stack.
    FbxAnimCurveNode::ScanObjectCurveNodes(mBone, mStack, found);
    EXPECT_EQ(found.GetCount(), 0);
}

TEST_F(AnimEvaluatorTest, CompositeNodesSearchTheirChildren)
{
    FbxAnimCurveNode* parent = FbxAnimCurveNode::Create(mScene, "Transform");
    FbxAnimCurveNode* child = FbxAnimCurveNode::CreateCurveNodeForProperty(mBone->LclTranslation, mScene);
    ASSERT_TRUE(parent && child);
    // Connecting the child as a source makes the parent composite, and FindCurveNode then finds
    // the child by its property name.
    parent->RootProperty().ConnectSrcObject(child);
    EXPECT_TRUE(parent->IsComposite());
    EXPECT_FALSE(child->IsComposite());
    EXPECT_EQ(parent->FindCurveNode("Lcl Translation"), child);
    EXPECT_EQ(parent->FindCurveNode("Lcl Rotation"), nullptr);

    // The default comes from the called node, which has no channel "X".
    FbxAnimCurve* curve = parent->CreateCurve("Lcl Translation", "X");
    ASSERT_NE(curve, nullptr);
    // The default is 0, not the bone's X of 1.
    EXPECT_EQ(curve->GetKFCurve()->GetDefaultValue(), 0.0f);
    // The curve lands on the child's channel 0, and the parent counts it under the short name T.
    EXPECT_EQ(child->GetCurve(0), curve);
    EXPECT_EQ(parent->GetCurveCount(0, "T"), 1);

    EXPECT_FALSE(parent->IsAnimated(false));
    EXPECT_FALSE(parent->IsAnimated(true));
    // After one key, only IsAnimated(true) reports the child's curve.
    curve->KeyAdd(FbxTime(0));
    EXPECT_FALSE(parent->IsAnimated(false));
    EXPECT_TRUE(parent->IsAnimated(true));
    // The disconnect succeeds on channel 0, where the curve sits, and fails on channel 3, past the
    // three channels. With the curve gone, nothing counts as animated.
    EXPECT_TRUE(child->DisconnectFromChannel(curve, 0));
    EXPECT_FALSE(child->DisconnectFromChannel(curve, 3));
    EXPECT_FALSE(parent->IsAnimated(true));
}

} // namespace anim_evaluator_test
