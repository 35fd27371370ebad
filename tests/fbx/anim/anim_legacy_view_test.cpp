// The legacy view of a curve node and quaternion evaluation of rotations.
#include <gtest/gtest.h>

#include <cmath>

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveNode.h"
#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxQuaternion.h"
#include "fbx/scene/FbxNode.h"
#include "tests/fbx/anim/AnimSceneManager.h"

namespace anim_legacy_view_test {

// Ticks the tests count as one second; key times and evaluation times are multiples or fractions
// of it.
const long long kSecond = 46186158000LL;

class LegacyViewTest : public AnimSceneManagerTest
{
protected:
    void SetUp() override
    {
        AnimSceneManagerTest::SetUp();
        mBone = FbxNode::Create(mScene, "Bone");
    }

    // Sets the rotation to from, then builds a curve node on it with one curve per channel, chosen
    // by index. Each curve is keyed to from at 0 s and to to at 1 s, and both keys get the given
    // interpolation and the standard constant mode.
    FbxAnimCurveNode* RotationNode(const double from[3], const double to[3], int interpolation)
    {
        mBone->LclRotation.Set(FbxDouble3{{from[0], from[1], from[2]}});
        FbxAnimCurveNode* node = FbxAnimCurveNode::CreateCurveNodeForProperty(mBone->LclRotation, mScene);
        for (int c = 0; c < 3; ++c) {
            FbxAnimCurve* curve = node->CreateCurve("R", c);
            curve->KeyAdd(FbxTime(0));
            curve->KeySetValue(0, static_cast<float>(from[c]));
            curve->KeyAdd(FbxTime(kSecond));
            curve->KeySetValue(1, static_cast<float>(to[c]));
            for (int k = 0; k < 2; ++k) {
                curve->KeySetInterpolation(k, interpolation);
                curve->KeySetConstantMode(k, KFCurveFlag::ConstantStandard);
            }
        }
        return node;
    }

    FbxNode* mBone = nullptr;
};

// Converts Euler angles to a unit quaternion through a rotation matrix; the expected values and
// the evaluated angles both go through this same conversion.
FbxQuaternion QuatOf(const double angles[3])
{
    FbxAffineMatrix m;
    m.SetRotation(FbxVector4(angles[0], angles[1], angles[2]));
    FbxQuaternion q = m.GetQuaternion();
    q.Normalize();
    return q;
}

// Same rotation: the quaternions agree up to sign.
void ExpectSameRotation(const double a[3], const FbxQuaternion& expected, const char* what)
{
    FbxQuaternion q = QuatOf(a);
    // An absolute dot product near 1 accepts either sign.
    EXPECT_NEAR(std::fabs(q.DotProduct(expected)), 1.0, 1e-6) << what;
}

TEST_F(LegacyViewTest, LeavesHoldTheCurvesEnginesOrTemporaryOnes)
{
    mBone->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateCurveNodeForProperty(mBone->LclTranslation, mScene);
    FbxAnimCurve* x = node->CreateCurve("T", "X");
    ASSERT_NE(x, nullptr);
    // With true, GetKFCurveNode only reports an existing view and builds none, so it returns null
    // before the first plain call.
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);

    // The first plain call builds the view: type translation, name T, and three children.
    KFCurveNode* view = node->GetKFCurveNode();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetType(), KFCurveNode::eTranslation);
    EXPECT_EQ(view->GetName(), FbxString("T"));
    ASSERT_EQ(view->GetCount(), 3);
    EXPECT_EQ(view->Get(1)->GetName(), FbxString("Y"));
    EXPECT_EQ(view->GetLeaf(0)->FCurveGet(), x->GetKFCurve());
    // Only channel 0 has a real curve. Leaves 1 and 2 get temporary engines whose defaults come
    // from the property's Y and Z, 2 and 3.
    EXPECT_FALSE(node->IsTemporaryCurve(0));
    EXPECT_TRUE(node->IsTemporaryCurve(1));
    EXPECT_TRUE(node->IsTemporaryCurve(2));
    EXPECT_EQ(view->GetLeaf(1)->FCurveGet()->GetDefaultValue(), 2.0f);
    EXPECT_EQ(view->GetLeaf(2)->FCurveGet()->GetDefaultValue(), 3.0f);
    EXPECT_EQ(node->GetKFCurveNode(), view);  // built once

    // A temporary engine's default reaches the channel; a curve's own does too.
    view->GetLeaf(2)->FCurveGet()->SetDefaultValue(7.5f);
    x->GetKFCurve()->SetDefaultValue(-4.0f);
    // The sync brings 7.5 to channel 2 and -4 to channel 0, and channel 1 keeps 2.
    EXPECT_EQ(node->SyncChannelsFromCurves(), 3);
    EXPECT_EQ(node->GetChannelValueFloat(2, 0), 7.5f);
    EXPECT_EQ(node->GetChannelValueFloat(0, 0), -4.0f);
    EXPECT_EQ(node->GetChannelValueFloat(1, 0), 2.0f);

    // A taken-over temporary engine outlives the view.
    KFCurve* taken = view->GetLeaf(1)->FCurveGet();
    // Clearing the flag leaves engine 1 alive after DestroyKFCurveNode, so the test must destroy
    // it itself.
    node->ClearTemporaryFlag(1);
    EXPECT_FALSE(node->IsTemporaryCurve(1));
    node->DestroyKFCurveNode();
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);
    EXPECT_EQ(taken->GetDefaultValue(), 2.0f);
    KFCurve::Destroy(taken);
    // The curve's engine was only borrowed.
    EXPECT_EQ(x->GetKFCurve()->GetDefaultValue(), -4.0f);

    // Released, the view lets the curve go and is made anew when asked.
    KFCurveNode* again = node->GetKFCurveNode();
    ASSERT_NE(again, nullptr);
    // After the release, the old view's leaf 0 no longer holds the curve's engine and channel 2 is
    // no longer flagged temporary; the next call builds a fresh view on the curve.
    node->ReleaseKFCurveNode();
    EXPECT_EQ(again->GetLeaf(0)->FCurveGet(), nullptr);
    EXPECT_FALSE(node->IsTemporaryCurve(2));
    KFCurveNode* rebuilt = node->GetKFCurveNode();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetLeaf(0)->FCurveGet(), x->GetKFCurve());
}

TEST_F(LegacyViewTest, AOneChannelNodeIsItsOwnLeaf)
{
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateCurveNodeForProperty(mBone->Visibility, mScene);
    ASSERT_NE(node, nullptr);
    KFCurveNode* view = node->GetKFCurveNode();
    ASSERT_NE(view, nullptr);
    // Visibility has one channel. Its view has no children and is its own leaf 0, there is no leaf
    // 1, and its engine is temporary.
    EXPECT_EQ(view->GetCount(), 0);
    EXPECT_EQ(view->GetLeaf(0), view);
    EXPECT_EQ(view->GetLeaf(1), nullptr);
    EXPECT_TRUE(node->IsTemporaryCurve(0));
    EXPECT_EQ(view->GetType(), KFCurveNode::eOther);
}

TEST_F(LegacyViewTest, QuaternionModesInterpolateTheRotationAsAWhole)
{
    const double from[3] = {0, 0, 0}, to[3] = {90, 90, 0};
    const FbxQuaternion q0 = QuatOf(from), q1 = QuatOf(to);
    const FbxTime quarter(kSecond / 4);
    const double u = 0.25;
    FbxQuaternion slerp = q0.Slerp(q1, u);
    slerp.Normalize();
    // The normalized linear blend of the two quaternions, the other possible result.
    FbxQuaternion lerp = q0 * (1 - u) + q1 * u;
    lerp.Normalize();
    ASSERT_LT(std::fabs(slerp.DotProduct(lerp)), 1 - 1e-6);  // the two modes differ here

    struct Case
    {
        int mode;
        const FbxQuaternion* expected;
    } cases[] = {{1, &lerp}, {2, &slerp}, {3, &slerp}, {4, &slerp}};
    for (const Case& c : cases) {
        FbxAnimCurveNode* node = RotationNode(from, to, KFCurveFlag::Linear);
        ASSERT_TRUE(node->SetQuaternionInterpolation(c.mode));
        double values[3];
        node->Evaluate(values, quarter);
        ExpectSameRotation(values, *c.expected, std::to_string(c.mode).c_str());
        // Key times and outside the keys read the curves as they are.
        node->Evaluate(values, FbxTime(kSecond));
        EXPECT_NEAR(values[0], 90, 1e-4);
        EXPECT_NEAR(values[1], 90, 1e-4);
    }

    // Off: each angle on its own.
    FbxAnimCurveNode* plain = RotationNode(from, to, KFCurveFlag::Linear);
    double values[3];
    plain->Evaluate(values, quarter);
    // With no quaternion mode each angle runs on its own: 90 × 0.25 = 22.5.
    EXPECT_NEAR(values[0], 22.5, 1e-4);
    EXPECT_NEAR(values[1], 22.5, 1e-4);
    EXPECT_NEAR(values[2], 0, 1e-4);
    // The refused 5 leaves the mode at 0.
    EXPECT_FALSE(plain->SetQuaternionInterpolation(5));
    EXPECT_EQ(plain->GetQuaternionInterpolation(), 0);
}

TEST_F(LegacyViewTest, CubicModeRunsThroughInnerControlRotationsOfTheNeighbours)
{
    // Four keys about Z; the inner keys' neighbours shape the path.
    const double angles[4] = {0, 30, 60, 90};
    mBone->LclRotation.Set(FbxDouble3{{0, 0, 0}});
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateCurveNodeForProperty(mBone->LclRotation, mScene);
    for (int c = 0; c < 3; ++c) {
        FbxAnimCurve* curve = node->CreateCurve("R", c);
        for (int k = 0; k < 4; ++k) {
            curve->KeyAdd(FbxTime(k * kSecond));
            curve->KeySetValue(k, c == 2 ? static_cast<float>(angles[k]) : 0.0f);
            curve->KeySetInterpolation(k, KFCurveFlag::Linear);
        }
    }
    ASSERT_TRUE(node->SetQuaternionInterpolation(KFCurveNode::eQuatCubic));
    const double turned[3] = {0, 0, 45};
    const double atKey[3] = {0, 0, 60};
    double values[3];
    // Even steps about one axis: the cubic path is the even turn.
    node->Evaluate(values, FbxTime(3 * kSecond / 2));
    ExpectSameRotation(values, QuatOf(turned), "between the inner keys");
    node->Evaluate(values, FbxTime(2 * kSecond));
    ExpectSameRotation(values, QuatOf(atKey), "on a key");
    const double early[3] = {0, 0, 15};
    node->Evaluate(values, FbxTime(kSecond / 2));
    ExpectSameRotation(values, QuatOf(early), "in the first segment");
}

TEST_F(LegacyViewTest, TangentDependentModeFollowsTheCurvesPace)
{
    const double from[3] = {10, 20, 30}, to[3] = {80, 60, 5};
    FbxAnimCurveNode* node = RotationNode(from, to, KFCurveFlag::Constant);
    ASSERT_TRUE(node->SetQuaternionInterpolation(4));
    double values[3];
    node->Evaluate(values, FbxTime(kSecond / 2));
    // Constant keys hold the first rotation until the next key.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(values[c], from[c], 1e-4) << c;
}

TEST_F(LegacyViewTest, ARotationViewAnswersAnglesNearTheCurves)
{
    // A turn past 180 degrees about one axis: the angles keep counting
    // instead of jumping to the other side.
    const double from[3] = {0, 0, 170}, to[3] = {0, 0, 200};
    FbxAnimCurveNode* node = RotationNode(from, to, KFCurveFlag::Linear);
    ASSERT_TRUE(node->SetQuaternionInterpolation(2));
    double values[3];
    // Halfway from 170 to 200 gives 185. The equivalent -175 would be the jump to the other side.
    node->Evaluate(values, FbxTime(kSecond / 2));
    EXPECT_NEAR(values[0], 0, 1e-3);
    EXPECT_NEAR(values[1], 0, 1e-3);
    EXPECT_NEAR(values[2], 185, 1e-3);
}

}  // namespace anim_legacy_view_test
