// Every evaluator that remembered a property's curve node must forget it
// when the node leaves the property: not only the scene's own evaluator but
// also the manager's default one (properties of objects outside a scene)
// and the evaluator of another scene the property's owner lives in.

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxNode.h"
#include "tests/fbx/anim/AnimSceneManager.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace evaluator_released_curve_node_test {

// Where the animated object lives, relative to the layer's scene.
enum class OwnerPlace
{
    OutsideAnyScene,
    InAnotherScene,
};

// How the curve node stops animating the property.
enum class Release
{
    DestroyCurveNode,
    DisconnectFromProperty,
    DestroyLayerWithItsNodes,
};

struct ReleaseCase
{
    const char* name;
    OwnerPlace place;
    Release release;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) { *os << c.name; }

class EvaluatorReleasedCurveNodeTest : public AnimSceneManagerTest,
                                       public ::testing::WithParamInterface<ReleaseCase>
{
protected:
    void SetUp() override
    {
        AnimSceneManagerTest::SetUp();
        mStack = FbxAnimStack::Create(mScene, "motion");
        mLayer = FbxAnimLayer::Create(mScene, "Base Layer");
        mStack->AddMember(mLayer);
        mScene->SetActiveAnimStack(mStack);
    }

    FbxNode* MakeOwner(OwnerPlace place)
    {
        if (place == OwnerPlace::OutsideAnyScene) return FbxNode::Create(mManager, "loose");
        FbxScene* other = FbxScene::Create(mManager, "other");
        if (!other) return nullptr;
        FbxNode* node = FbxNode::Create(other, "elsewhere");
        if (node) other->GetRootNode()->AddChild(node);
        return node;
    }

    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;
};

TEST_P(EvaluatorReleasedCurveNodeTest, LookUpsAfterTheReleaseFindNothing)
{
    const ReleaseCase& c = GetParam();
    FbxNode* owner = MakeOwner(c.place);
    ASSERT_NE(owner, nullptr);
    FbxProperty rotation = owner->LclRotation;
    ASSERT_NE(rotation.GetAnimEvaluator(), mScene->GetEvaluator())
        << "the property must be looked up by another evaluator than the layer scene's";

    FbxAnimCurve* curve = rotation.GetCurve(mLayer, "Lcl Rotation", "Z", true);
    ASSERT_NE(curve, nullptr);
    curve->KeySetValue(curve->KeyAdd(FbxTime(0)), 30.0f);
    FbxAnimCurveNode* node = rotation.GetCurveNode(mLayer);
    ASSERT_NE(node, nullptr);
    // The second look-up is answered from the owner's evaluator's cache.
    ASSERT_EQ(rotation.GetCurveNode(mLayer), node);
    ASSERT_TRUE(rotation.IsAnimated(mLayer));

    FbxAnimLayer* layer = mLayer;
    switch (c.release) {
    case Release::DestroyCurveNode:
        node->Destroy();
        break;
    case Release::DisconnectFromProperty:
        ASSERT_TRUE(rotation.DisconnectSrcObject(node));
        break;
    case Release::DestroyLayerWithItsNodes:
        // A new layer, made where the old one was or not, starts empty.
        mLayer->Destroy(true);
        mLayer = nullptr;
        layer = FbxAnimLayer::Create(mScene, "Base Layer again");
        mStack->AddMember(layer);
        break;
    }

    // Reading the remembered node would read freed memory.
    EXPECT_EQ(rotation.GetCurveNode(layer), nullptr);
    EXPECT_FALSE(rotation.IsAnimated(layer));
    EXPECT_EQ(rotation.GetCurve(layer, "Lcl Rotation", "Z"), nullptr);

    // The cache keeps working: a new node is found, then released again.
    FbxAnimCurveNode* again = rotation.GetCurveNode(layer, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(rotation.GetCurveNode(layer), again);
    again->Destroy();
    EXPECT_EQ(rotation.GetCurveNode(layer), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvaluatorReleasedCurveNodeTest,
    ::testing::Values(ReleaseCase{"LooseNodeCurveNodeDestroyed", OwnerPlace::OutsideAnyScene, Release::DestroyCurveNode},
                      ReleaseCase{"LooseNodeDisconnected", OwnerPlace::OutsideAnyScene, Release::DisconnectFromProperty},
                      ReleaseCase{"LooseNodeLayerDestroyed", OwnerPlace::OutsideAnyScene,
                                  Release::DestroyLayerWithItsNodes},
                      ReleaseCase{"OtherSceneCurveNodeDestroyed", OwnerPlace::InAnotherScene,
                                  Release::DestroyCurveNode},
                      ReleaseCase{"OtherSceneDisconnected", OwnerPlace::InAnotherScene,
                                  Release::DisconnectFromProperty}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

// A curve node made on the manager and tied by hand to the layer and the
// property lies in no scene; its release still reaches the default evaluator.
TEST_F(EvaluatorReleasedCurveNodeTest, SceneLessCurveNodeReleasedFromALooseNode)
{
    FbxNode* owner = FbxNode::Create(mManager, "loose");
    ASSERT_NE(owner, nullptr);
    FbxAnimCurveNode* node = FbxAnimCurveNode::Create(mManager, "R");
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(mLayer->AddMember(node));
    ASSERT_TRUE(owner->LclRotation.ConnectSrcObject(node));
    ASSERT_EQ(owner->LclRotation.GetCurveNode(mLayer), node);

    node->Destroy();
    EXPECT_EQ(owner->LclRotation.GetCurveNode(mLayer), nullptr);

    // Made after the default evaluator, these two are destroyed after it
    // when the manager goes; their parting must not reach the dead evaluator.
    FbxNode* late = FbxNode::Create(mManager, "late");
    FbxAnimCurveNode* lateNode = FbxAnimCurveNode::Create(mManager, "T");
    ASSERT_NE(late, nullptr);
    ASSERT_NE(lateNode, nullptr);
    ASSERT_TRUE(late->LclTranslation.ConnectSrcObject(lateNode));
}

} // namespace evaluator_released_curve_node_test
