// Documents with the real animation classes: stacks made by the document,
// and channel values read as floats.
#include "AnimSceneManager.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <gtest/gtest.h>

namespace anim_document_test {

using AnimDocumentTest = AnimSceneManagerTest;

TEST_F(AnimDocumentTest, CreateAnimStackMakesAStackWithItsFirstLayer)
{
    FbxStatus status;
    // The same status object is reused across three calls, so each call has to overwrite it: code
    // 0 on success, and code 1 with a message for a name that is already taken.
    ASSERT_TRUE(mScene->CreateAnimStack("Walk", &status));
    EXPECT_EQ(status.GetCode(), 0);
    ASSERT_EQ(mScene->GetSrcObjectCount<FbxAnimStack>(), 1);
    FbxAnimStack* stack = mScene->GetSrcObject<FbxAnimStack>(0);
    EXPECT_STREQ(stack->GetName(), "Walk");
    ASSERT_EQ(stack->GetSrcObjectCount<FbxAnimLayer>(), 1);
    FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(0);
    EXPECT_STREQ(layer->GetName(), "Layer0");
    // The layer is made in the document, then joins the stack.
    EXPECT_TRUE(mScene->IsConnectedSrcObject(layer));
    EXPECT_TRUE(stack->IsMember(layer));

    // A duplicate name fails without adding a second stack or a second layer.
    EXPECT_FALSE(mScene->CreateAnimStack("Walk", &status));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetMessage().Buffer(), "An AnimStack with this name already exists: Walk");
    EXPECT_EQ(mScene->GetSrcObjectCount<FbxAnimStack>(), 1);
    EXPECT_EQ(mScene->GetSrcObjectCount<FbxAnimLayer>(), 1);

    // A later success clears the status.
    EXPECT_TRUE(mScene->CreateAnimStack("Run", &status));
    EXPECT_EQ(status.GetCode(), 0);
    FbxArray<FbxString*> names;
    // The names come back in creation order as new strings owned by the array, which
    // DeleteStringsAndClear frees.
    mScene->FillAnimStackNameArray(names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_STREQ(names[0]->Buffer(), "Walk");
    EXPECT_STREQ(names[1]->Buffer(), "Run");
    names.DeleteStringsAndClear();
}

TEST_F(AnimDocumentTest, ChannelValuesReadAsFloatOrTheDefault)
{
    FbxNode* bone = FbxNode::Create(mScene, "bone");
    ASSERT_NE(bone, nullptr);
    bone->LclTranslation.Set(FbxDouble3{{1.5, -2.25, 1e10}});
    FbxAnimCurveNode* node = FbxAnimCurveNode::CreateCurveNodeForProperty(bone->LclTranslation, mScene);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetChannelsCount(), 3);
    struct Case { int channel; float expected; };
    // Channels 0 to 2 read the property's doubles as floats, including 1e10; the indices 3, -1 and
    // 100 are out of range and return the supplied default, 7.5.
    const Case cases[] = {{0, 1.5f}, {1, -2.25f}, {2, 1e10f}, {3, 7.5f}, {-1, 7.5f}, {100, 7.5f}};
    for (const Case& c : cases) EXPECT_EQ(node->GetChannelValueFloat(c.channel, 7.5f), c.expected) << c.channel;

    // Writing succeeds only on an existing channel: channel 1 then reads 0.125, and channel 3 is
    // refused.
    EXPECT_TRUE(node->SetChannelValueDouble(1, 0.125));
    EXPECT_EQ(node->GetChannelValueFloat(1, 7.5f), 0.125f);
    EXPECT_FALSE(node->SetChannelValueDouble(3, 0.125));
}

TEST_F(AnimDocumentTest, ClonedSceneKeepsItsAnimationOnTheCopies)
{
    FbxNode* bone = FbxNode::Create(mScene, "bone");
    mScene->GetRootNode()->AddChild(bone);
    ASSERT_TRUE(mScene->CreateAnimStack("Walk"));
    FbxAnimStack* stack = mScene->GetSrcObject<FbxAnimStack>(0);
    FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(0);
    // Passing true creates the X curve on the layer when it does not exist yet.
    FbxAnimCurve* x = bone->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
    ASSERT_NE(x, nullptr);
    for (int frame : {0, 10}) {
        FbxTime time;
        time.Set(frame * 1539538600LL);
        const int index = x->KeyAdd(time);
        // The two keys hold frame × 0.5, giving 0 and 5, so the clone's key 1 has to read 5.
        x->KeySet(index, time, static_cast<float>(frame) * 0.5f);
    }

    // The clone has to bring new copies of the node, stack, layer and curve; the checks that
    // follow compare every pointer against the original's.
    auto* clone = FbxCast<FbxScene>(mScene->Clone());
    ASSERT_NE(clone, nullptr);
    FbxNode* copy = clone->FindNodeByName("bone");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, bone);
    EXPECT_EQ(copy->GetParent(), clone->GetRootNode());
    ASSERT_EQ(clone->GetSrcObjectCount<FbxAnimStack>(), 1);
    FbxAnimStack* stackCopy = clone->GetSrcObject<FbxAnimStack>(0);
    EXPECT_NE(stackCopy, stack);
    ASSERT_EQ(stackCopy->GetSrcObjectCount<FbxAnimLayer>(), 1);
    FbxAnimLayer* layerCopy = stackCopy->GetSrcObject<FbxAnimLayer>(0);
    // Passing false here means a null result shows that the curve was not carried into the clone,
    // instead of one being made on the spot.
    FbxAnimCurve* xCopy = copy->LclTranslation.GetCurve(layerCopy, "Lcl Translation", "X", false);
    ASSERT_NE(xCopy, nullptr);
    EXPECT_NE(xCopy, x);
    ASSERT_EQ(xCopy->KeyGetCount(), 2);
    EXPECT_EQ(xCopy->KeyGetValue(1), 5.0f);
    // The original's curve is still its own.
    EXPECT_EQ(bone->LclTranslation.GetCurve(layer, "Lcl Translation", "X", false), x);
    // The clone is destroyed at the end of the test, once the original's curve has been checked.
    clone->Destroy(true);
}

}  // namespace anim_document_test
