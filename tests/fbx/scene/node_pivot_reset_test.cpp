// The node side of the pivot conversion without animation: what the two
// pivot sets are found to differ in, the geometric difference moved into the
// geometry's pivot, and the recursive limit reset.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxPivotConversion.h"
#include "tests/fbx/scene/NodeTestManager.h"
#include "tests/fixtures/Rows.h"

namespace node_pivot_reset_test {

using NodePivotResetTest = NodeManagerTest;

struct SetupRow
{
    const char* name;
    std::function<void(FbxNode&)> arrange;
    bool differs;
    bool offsetsDiffer;
    bool rotationDiffers;
};

TEST_F(NodePivotResetTest, SetupFindsWhatTheActiveSetsDifferIn)
{
    const FbxVector4 v(1.0, -2.0, 0.5, 0.0);
    const SetupRow rows[] = {
        {"equal sets", [](FbxNode&) {}, false, false, false},
        // A rotation offset difference is a plain shift, handled apart.
        {"rotation offset", [&](FbxNode& n) { n.SetRotationOffset(0, v); }, false, false, false},
        {"rotation pivot", [&](FbxNode& n) { n.SetRotationPivot(1, v); }, true, true, false},
        {"scaling pivot", [&](FbxNode& n) { n.SetScalingPivot(0, v); }, true, true, false},
        {"scaling offset", [&](FbxNode& n) { n.SetScalingOffset(1, v); }, true, true, false},
        {"pivot within tolerance", [](FbxNode& n) { n.SetRotationPivot(0, FbxVector4(5e-7, 0.0, 0.0, 0.0)); },
         false, false, false},
        {"pivot beyond tolerance", [](FbxNode& n) { n.SetRotationPivot(0, FbxVector4(0.0, 0.0, 2e-6, 0.0)); },
         true, true, false},
        {"pre-rotation", [&](FbxNode& n) { n.SetPreRotation(0, v); }, true, false, true},
        {"post-rotation", [&](FbxNode& n) { n.SetPostRotation(1, v); }, true, false, true},
        {"rotation order", [](FbxNode& n) { n.SetRotationOrder(1, 4); }, true, false, true},
        {"interpolation mode", [](FbxNode& n) { n.GetPivots().Get(1)->SetQuaternionInterpolation(3); }, true, false,
         false},
        // A set in the reference state reads as the defaults, whatever it holds.
        {"destination in reference state",
         [&](FbxNode& n) {
             n.SetRotationPivot(1, v);
             n.SetRotationPivot(0, v);
             n.GetPivots().SetState(1, FbxNode::ePivotReference);
         },
         true, true, false},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const SetupRow& row) {
        FbxNode* node = FbxNode::Create(manager, row.name);
        node->SetPivotState(0, FbxNode::ePivotActive);
        node->SetPivotState(1, FbxNode::ePivotActive);
        row.arrange(*node);
        FbxPivotConversionSetup setup;
        EXPECT_EQ(node->SetupPivotConversion(setup, 0, 1, 30.0, 0, nullptr), row.differs);
        EXPECT_EQ(setup.mOffsetsDiffer, row.offsetsDiffer);
        EXPECT_EQ(setup.mRotationDiffers, row.rotationDiffers);
        EXPECT_EQ(setup.mStep.Get(), FbxTicksPerSecond / 30);
        node->Destroy();
    });
}

TEST_F(NodePivotResetTest, SetupStepFollowsTheFrameRateAndRefusesNonsense)
{
    FbxNode* node = FbxNode::Create(manager, "node");
    FbxPivotConversionSetup setup;
    node->SetupPivotConversion(setup, 0, 1, 24.0, 0, nullptr);
    EXPECT_EQ(setup.mStep.Get(), FbxTicksPerSecond / 24);
    // No usable rate: only key times are sampled.
    for (double rate : {0.0, -30.0, std::nan(""), HUGE_VAL, 1e300}) {
        node->SetupPivotConversion(setup, 0, 1, rate, 0, nullptr);
        EXPECT_EQ(setup.mStep.Get(), 0) << rate;
    }
}

TEST_F(NodePivotResetTest, GeometricDifferenceMovesIntoTheSharedGeometryOnce)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    FbxNode* first = FbxNode::Create(manager, "first");
    FbxNode* second = FbxNode::Create(manager, "second");
    first->AddChild(second);
    first->SetNodeAttribute(mesh);
    second->SetNodeAttribute(mesh);
    const FbxVector4 t(1.0, 2.0, -3.0, 0.0), r(10.0, -35.0, 60.0, 0.0), s(2.0, 0.5, 1.5, 0.0);
    for (FbxNode* node : {first, second}) {
        node->SetGeometricTranslation(0, t);
        node->SetGeometricRotation(0, r);
        node->SetGeometricScaling(0, s);
    }
    FbxAffineMatrix geometric;
    geometric.SetTRS(t, r, s);

    first->ResetPivotSetAndConvertAnimation();

    // With the geometric transform now the identity, the pivot places every
    // point where the old geometric transform did, applied once only.
    for (const FbxVector4& p : {FbxVector4(0.0, 0.0, 0.0, 1.0), FbxVector4(1.0, -2.0, 3.0, 1.0)}) {
        const FbxVector4 expected = geometric.TransformPoint(p);
        const FbxVector4 got = mesh->GetPivot().TransformPoint(p);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9);
    }
    for (FbxNode* node : {first, second}) {
        const FbxVector4 g = node->GetGeometricScaling(0);
        EXPECT_EQ(g[0], 1.0);
        EXPECT_EQ(node->GetGeometricTranslation(0)[1], 0.0);
        EXPECT_EQ(node->GeometricRotation.Get()[1], 0.0);
    }
}

// Converting a node bakes an active translation limit into its values and
// then switches the limit off; a translation limit with no bound set, or
// one switched off, is left as it was. Rotation and scaling limits are
// switched off in every case.
TEST_F(NodePivotResetTest, ConversionClearsTheTranslationLimitItBakedIn)
{
    struct Row
    {
        const char* name;
        bool active;
        bool maxX;
        bool activeAfter;
        double x;  // "Lcl Translation" x afterwards
    };
    const Row rows[] = {
        {"an active limit with a bound", true, true, false, 1.0},
        {"an active limit without bounds", true, false, true, 5.0},
        {"a bound of a limit switched off", false, true, false, 5.0},
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const Row& row) {
        FbxNode* node = FbxNode::Create(manager, row.name);
        node->LclTranslation.Set(FbxDouble3{{5.0, 2.0, -3.0}});
        FbxTransformLimits& limits = node->GetTranslationLimits();
        limits.SetActive(row.active);
        limits.SetMaxActive(row.maxX, false, false);
        limits.SetMax(FbxVector4(1.0, 0.0, 0.0, 0.0));
        node->GetRotationLimits().SetActive(true);
        node->GetScalingLimits().SetActive(true);

        node->ConvertPivotAnimationNode(nullptr, true, 30.0, 0, nullptr);
        EXPECT_EQ(node->LclTranslation.Get()[0], row.x);
        EXPECT_EQ(node->LclTranslation.Get()[1], 2.0);
        auto expectSwitches = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(node->TranslationActive.Get(), row.activeAfter);
            EXPECT_EQ(node->GetTranslationLimits().GetActive(), row.activeAfter);
            EXPECT_FALSE(node->RotationActive.Get());
            EXPECT_FALSE(node->ScalingActive.Get());
        };
        // The evaluator reads the switches from the properties as the
        // conversion leaves them.
        expectSwitches("after the conversion");
        // Writing the node copies the record into the properties first.
        node->UpdatePropertiesFromPivots();
        expectSwitches("after the record is copied into the properties");
        node->Destroy();
    });
}

TEST_F(NodePivotResetTest, LimitsResetOnEveryNodeOfTheSubtree)
{
    FbxNode* root = FbxNode::Create(manager, "root");
    FbxNode* child = FbxNode::Create(manager, "child");
    FbxNode* grandchild = FbxNode::Create(manager, "grandchild");
    FbxNode* outside = FbxNode::Create(manager, "outside");
    root->AddChild(child);
    child->AddChild(grandchild);
    for (FbxNode* node : {root, child, grandchild, outside}) {
        for (FbxTransformLimits* limits :
             {&node->GetTranslationLimits(), &node->GetRotationLimits(), &node->GetScalingLimits()}) {
            limits->SetActive(true);
            limits->SetMinActive(true, false, true);
            limits->SetMaxActive(false, true, true);
            limits->SetMin(FbxVector4(-1.0, -2.0, -3.0, 0.0));
            limits->SetMax(FbxVector4(4.0, 5.0, 6.0, 0.0));
        }
        node->UpdatePropertiesFromPivots();
    }

    FbxNode::ResetLimitsRecursive(root);

    for (FbxNode* node : {root, child, grandchild}) {
        SCOPED_TRACE(node->GetName());
        // Writing the node copies the record into the properties: the reset
        // must survive it.
        node->UpdatePropertiesFromPivots();
        for (FbxPropertyT<bool>* flag :
             {&node->TranslationActive, &node->TranslationMinX, &node->TranslationMinZ, &node->TranslationMaxY,
              &node->RotationActive, &node->RotationMinX, &node->RotationMaxZ, &node->ScalingActive,
              &node->ScalingMinZ, &node->ScalingMaxY})
            EXPECT_FALSE(flag->Get());
        EXPECT_FALSE(node->GetRotationLimits().GetAnyMinMaxActive());
        EXPECT_FALSE(node->GetScalingLimits().GetActive());
        EXPECT_EQ(node->TranslationMin.Get()[0], 0.0);
        EXPECT_EQ(node->RotationMax.Get()[2], 0.0);
        EXPECT_EQ(node->ScalingMin.Get()[1], 1.0);
        EXPECT_EQ(node->ScalingMax.Get()[0], 1.0);
    }
    EXPECT_TRUE(outside->GetRotationLimits().GetActive());
    EXPECT_TRUE(outside->ScalingMaxY.Get());
    FbxNode::ResetLimitsRecursive(nullptr);
}

} // namespace node_pivot_reset_test
