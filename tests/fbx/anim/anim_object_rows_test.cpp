// One row per operation of the curve node, evaluator and stack that no
// other test runs.
#include <gtest/gtest.h>

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/anim/KFCurveNode.h"
#include "fbx/scene/FbxNode.h"
#include "tests/fbx/anim/AnimSceneManager.h"

namespace anim_object_rows_test {

using AnimObjectRowsTest = AnimSceneManagerTest;

TEST_F(AnimObjectRowsTest, SetKindFromDataTypeDecidesTheLegacyViewsType)
{
    FbxNode* node = FbxNode::Create(mScene, "n");
    // A node for a plain number property starts as no particular kind.
    FbxAnimCurveNode* curveNode = FbxAnimCurveNode::CreateCurveNodeForProperty(node->Visibility, mScene);
    ASSERT_NE(curveNode, nullptr);
    ASSERT_NE(curveNode->GetKFCurveNode(), nullptr);
    EXPECT_EQ(curveNode->GetKFCurveNode()->GetType(), KFCurveNode::eOther);
    // Releasing the view makes the next GetKFCurveNode build a new one with the new kind; each row
    // does the same.
    curveNode->ReleaseKFCurveNode();
    const struct
    {
        const char* type;
        FbxDataType* dataType;
        int viewType;
    } rows[] = {
        {"Lcl Translation", &FbxLocalTranslationDT, KFCurveNode::eTranslation},
        {"Lcl Rotation", &FbxLocalRotationDT, KFCurveNode::eRotation},
        {"Lcl Scaling", &FbxLocalScalingDT, KFCurveNode::eScaling},
        {"Lcl Quaternion", &FbxLocalQuaternionDT, KFCurveNode::eQuaternion},
        {"Translation (not local)", &FbxTranslationDT, KFCurveNode::eOther},
    };
    // Local translation, rotation, scaling and quaternion types pick their matching view types;
    // the non-local translation type falls back to eOther.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        curveNode->SetKindFromDataType(*row.dataType);
        KFCurveNode* view = curveNode->GetKFCurveNode();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetType(), row.viewType);
        curveNode->ReleaseKFCurveNode();
    }
}

TEST_F(AnimObjectRowsTest, HasCurveNodeAsksTheLayerWithoutMakingOne)
{
    FbxAnimStack* stack = FbxAnimStack::Create(mScene, "stack");
    FbxAnimLayer* layer = FbxAnimLayer::Create(mScene, "layer");
    ASSERT_TRUE(stack && layer);
    stack->AddMember(layer);
    FbxNode* node = FbxNode::Create(mScene, "n");
    // The cast treats the scene's evaluator as FbxAnimEvalClassic.
    auto* evaluator = static_cast<FbxAnimEvalClassic*>(mScene->GetEvaluator());
    ASSERT_NE(evaluator, nullptr);
    // HasCurveNode only looks: GetCurveNode with false still finds nothing afterwards. After
    // GetCurveNode with true makes one, it reports the translation node but not one for rotation.
    EXPECT_FALSE(evaluator->HasCurveNode(node->LclTranslation, layer));
    EXPECT_EQ(node->LclTranslation.GetCurveNode(layer, false), nullptr) << "the question made nothing";
    ASSERT_NE(node->LclTranslation.GetCurveNode(layer, true), nullptr);
    EXPECT_TRUE(evaluator->HasCurveNode(node->LclTranslation, layer));
    EXPECT_FALSE(evaluator->HasCurveNode(node->LclRotation, layer));
}

TEST_F(AnimObjectRowsTest, SetReferenceTimeSpanWritesBothReferenceProperties)
{
    FbxAnimStack* stack = FbxAnimStack::Create(mScene, "stack");
    ASSERT_NE(stack, nullptr);
    const FbxTimeSpan span(FbxTime(100), FbxTime(4000));
    // One call sets both ReferenceStart and ReferenceStop, and GetReferenceTimeSpan reads them
    // back; the local span keeps its zero start and stop.
    EXPECT_TRUE(stack->SetReferenceTimeSpan(span));
    EXPECT_EQ(stack->GetReferenceTimeSpan(), span);
    EXPECT_EQ(stack->ReferenceStart.GetTime(), FbxTime(100));
    EXPECT_EQ(stack->ReferenceStop.GetTime(), FbxTime(4000));
    EXPECT_EQ(stack->GetLocalTimeSpan(), FbxTimeSpan(FbxTime(0), FbxTime(0))) << "the local span stays";
}

}  // namespace anim_object_rows_test
